#include "book_reader/section_search.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

#include "book_reader/reading_progress.hpp"
#include "book_reader/search_text.hpp"
#include "book_reader/section_index.hpp"
#include "book_reader/store_change_token.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace fellgrove {

std::string normalize_search_query(std::string_view query) { return search_lowercase(text::trim(query)); }

std::size_t clamp_search_limit(std::size_t limit) { return std::clamp<std::size_t>(limit, 1, kSearchLimitMax); }

Result<std::vector<AcimSearchHitView>> reader_search_sections(
    StorageState& store, std::span<const SeedRecord> seed_records, std::string_view query,
    std::span<const std::string> books, std::string_view user_id, std::span<const std::uint8_t> master_key,
    std::size_t limit, SectionIndexCache& index_cache) {
  const std::string needle = normalize_search_query(query);
  if (utf8::length(needle) < 2) return fail(CoreError::validation("ACIM search requires at least two characters"));
  // Nothing written since the last search confirmed its index: that search's seed check found
  // nothing to write and the sections are as indexed, so neither is read again. A token that
  // cannot be read only means taking the full road, which reports the store's own error.
  std::optional<StoreChangeToken> token;
  if (auto read = read_section_search_token(store)) token = std::move(*read);
  std::shared_ptr<const SectionIndex> index;
  if (token) index = index_cache.unchanged(store, seed_records, *token);
  // Only sections written through this store since then, all still stored: those are read again
  // and the seed check is spared as well.
  if (!index) index = index_cache.after_section_writes(store, seed_records);
  if (!index) {
    if (auto seeded = ensure_acim_catalog_seed(store, seed_records); !seeded) return fail(seeded.error());
  }
  const std::set<std::string, std::less<>> filter(books.begin(), books.end());
  auto progress = load_reading_progress(store, user_id, master_key);
  if (!progress) return fail(progress.error());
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
  for (const auto& indexed : index->sections()) {
    const IndexedSection& section = *indexed;
    if (!filter.empty() && !filter.contains(section.book)) continue;
    const std::string_view lowered_text = section.text.lowered();
    const std::size_t in_text = lowered_text.find(needle);
    if (in_text == std::string::npos && section.lowered_title.find(needle) == std::string::npos) continue;
    const std::size_t paragraph = matching_paragraph(lowered_text, section.paragraph_starts, needle, in_text);
    AcimSearchHitView hit{section.section_id, section.book, section.title, section.snippet(paragraph),
                          section.sort_order};
    if (auto it = progress->find(hit.section_id); it != progress->end()) {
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
