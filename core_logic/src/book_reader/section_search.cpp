#include "book_reader/section_search.hpp"

#include <algorithm>
#include <set>

#include "book_reader/acim_sections.hpp"
#include "book_reader/reading_progress.hpp"
#include "book_reader/search_text.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace fellgrove {

std::string normalize_search_query(std::string_view query) { return search_lowercase(text::trim(query)); }

std::size_t clamp_search_limit(std::size_t limit) { return std::clamp<std::size_t>(limit, 1, kSearchLimitMax); }

Result<std::vector<AcimSearchHitView>> reader_search_sections(StorageState& store,
                                                              std::span<const SeedRecord> seed_records,
                                                              std::string_view query,
                                                              std::span<const std::string> books,
                                                              std::string_view user_id,
                                                              std::span<const std::uint8_t> master_key,
                                                              std::size_t limit) {
  const std::string needle = normalize_search_query(query);
  if (utf8::length(needle) < 2) return fail(CoreError::validation("ACIM search requires at least two characters"));
  if (auto seeded = ensure_acim_catalog_seed(store, seed_records); !seeded) return fail(seeded.error());
  const std::set<std::string, std::less<>> filter(books.begin(), books.end());
  auto progress = load_reading_progress(store, user_id, master_key);
  if (!progress) return fail(progress.error());
  auto sections = load_acim_sections(store, user_id);
  if (!sections) return fail(sections.error());
  limit = clamp_search_limit(limit);

  std::vector<AcimSearchHitView> hits;
  for (AcimSectionRecord& section : *sections) {
    if (!filter.empty() && !filter.contains(section.book)) continue;
    const bool matches = search_lowercase(section.title).find(needle) != std::string::npos ||
                         search_lowercase(section.plain_text).find(needle) != std::string::npos;
    if (!matches) continue;
    AcimSearchHitView hit{std::move(section.section_id), std::move(section.book), std::move(section.title),
                          collapse_snippet(snippet_paragraph(section.plain_text, needle)), section.sort_order};
    if (auto it = progress->find(hit.section_id); it != progress->end()) {
      hit.completed = it->second.completed;
      hit.bookmarked = it->second.bookmarked;
    }
    hits.push_back(std::move(hit));
    if (hits.size() >= limit) break;
  }
  return hits;
}

}  // namespace fellgrove
