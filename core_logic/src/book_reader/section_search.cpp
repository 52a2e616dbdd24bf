#include "book_reader/section_search.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

#include "book_reader/byte_pairs.hpp"
#include "book_reader/progress_marks.hpp"
#include "book_reader/reading_progress.hpp"
#include "book_reader/search_text.hpp"
#include "book_reader/section_index.hpp"
#include "book_reader/store_change_token.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace fellgrove {

std::string normalize_search_query(std::string_view query) { return search_lowercase(text::trim(query)); }

std::size_t clamp_search_limit(std::size_t limit) { return std::clamp<std::size_t>(limit, 1, kSearchLimitMax); }

namespace {

constexpr std::string_view kProgressTypes[] = {kAcimProgressType};

}  // namespace

Result<std::vector<AcimSearchHitView>> reader_search_sections(
    StorageState& store, std::span<const SeedRecord> seed_records, std::string_view query,
    std::span<const std::string> books, std::string_view user_id, std::span<const std::uint8_t> master_key,
    std::size_t limit, SectionIndexCache& index_cache) {
  ProgressMarksCache& marks_cache = store.derived_cache<ProgressMarksCache>();
  const std::string needle = normalize_search_query(query);
  if (utf8::length(needle) < 2) return fail(CoreError::validation("ACIM search requires at least two characters"));
  // Nothing written since the last search confirmed its index: that search's seed check found
  // nothing to write and the sections are as indexed, so neither is read again. A token that
  // cannot be read only means taking the full road, which reports the store's own error. The
  // progress rows' token comes from the same read.
  std::optional<StoreChangeToken> token;
  std::optional<StoreChangeToken> progress_token;
  const ChangeTokenNames names[] = {{kSectionSearchTypes, kSectionSearchKeys}, {kProgressTypes, {}}};
  if (auto read = read_store_change_tokens(store, names)) {
    token = std::move((*read)[0]);
    progress_token = std::move((*read)[1]);
  }
  std::shared_ptr<const SectionIndex> index;
  if (token) index = index_cache.unchanged(store, seed_records, *token);
  // Only sections written through this store since then, all still stored: those are read again
  // and the seed check is spared as well.
  if (!index && token) index = index_cache.after_section_writes(store, seed_records, *token);
  // Other writes: the row stamps tell both what changed and whether the seed check would write.
  if (!index && token) index = index_cache.after_outside_writes(store, seed_records, *token);
  if (!index) {
    if (auto seeded = ensure_acim_catalog_seed(store, seed_records); !seeded) return fail(seeded.error());
  }
  const std::set<std::string, std::less<>> filter(books.begin(), books.end());
  Result<std::shared_ptr<const ProgressMarksBySection>> progress =
      progress_token ? marks_cache.marks(store, user_id, master_key, *progress_token)
                     : load_progress_marks(store, user_id, master_key);
  if (!progress) return fail(progress.error());
  const ProgressMarksBySection& marks = **progress;
  if (!index) {
    auto current = index_cache.current(store, seed_records, token);
    if (current) index = std::move(*current);
  }
  // The shared index failed, or orders by a book structure this user does not see: the user's
  // own view of the sections answers (and reports its own fault).
  if (!index || !index->holds_for(user_id)) {
    auto own = build_section_index(store, user_id);
    if (!own) return fail(own.error());
    index = std::move(*own);
  }
  limit = clamp_search_limit(limit);

  std::vector<AcimSearchHitView> hits;
  const BytePairs needle_pairs(needle);
  const std::vector<ScannedSection>& scanned = index->scanned();
  for (std::size_t i = 0; i < scanned.size(); ++i) {
    const ScannedSection& scan = scanned[i];
    if (!filter.empty() && !filter.contains(scan.book)) continue;
    const std::string_view lowered_text = scan.lowered_text;
    const std::size_t in_text =
        scan.text_pairs.may_contain(needle_pairs) ? lowered_text.find(needle) : std::string::npos;
    if (in_text == std::string::npos && scan.lowered_title.find(needle) == std::string::npos) continue;
    const IndexedSection& section = *index->sections()[i];
    const std::size_t paragraph = matching_paragraph(lowered_text, section.paragraph_starts, needle, in_text);
    AcimSearchHitView hit{section.section_id, section.book, section.title, section.snippet(paragraph),
                          section.sort_order};
    if (auto it = marks.find(hit.section_id); it != marks.end()) {
      hit.completed = it->second.completed;
      hit.bookmarked = it->second.bookmarked;
    }
    hits.push_back(std::move(hit));
    if (hits.size() >= limit) break;
  }
  return hits;
}

Result<std::vector<AcimSearchHitView>> reader_search_sections(
    StorageState& store, std::span<const SeedRecord> seed_records, std::string_view query,
    std::span<const std::string> books, std::string_view user_id, std::span<const std::uint8_t> master_key,
    std::size_t limit) {
  return reader_search_sections(store, seed_records, query, books, user_id, master_key, limit,
                                store.derived_cache<SectionIndexCache>());
}

}  // namespace fellgrove
