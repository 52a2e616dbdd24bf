#pragma once
// Search over the sections of the three books: one scan in reading order that stops at the hit
// limit. Each hit carries a snippet and the user's progress marks. Runs on the caller's task. The
// sections come from a section index (their lower-cased texts, built when the sections are loaded
// or seeded and updated per written section, the same for every user); the user's progress marks
// are kept beside the store while their rows are unchanged (ProgressMarksCache).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "element/seed_record.hpp"
#include "book_reader/section_index.hpp"
#include "storage/storage_state.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

inline constexpr std::size_t kSearchLimitMax = 250;
inline constexpr std::size_t kSearchCommandLimit = 120;

struct AcimSearchHitView {
  std::string section_id;
  std::string book;
  std::string title;
  std::string snippet;
  std::int64_t sort_order = 0;
  bool completed = false;
  bool bookmarked = false;
  friend bool operator==(const AcimSearchHitView&, const AcimSearchHitView&) = default;
};

// Trimmed, then lower-cased by the full Unicode mapping.
std::string normalize_search_query(std::string_view query);
// 0 becomes 1, above 250 becomes 250.
std::size_t clamp_search_limit(std::size_t limit);

// `index_cache` holds the section index between searches; callers other than tests use the one
// kept beside the store.
Result<std::vector<AcimSearchHitView>> reader_search_sections(
    StorageState& store, std::span<const SeedRecord> seed_records, std::string_view query,
    std::span<const std::string> books, std::string_view user_id, std::span<const std::uint8_t> master_key,
    std::size_t limit, SectionIndexCache& index_cache);

// The same with the store's own index cache.
Result<std::vector<AcimSearchHitView>> reader_search_sections(
    StorageState& store, std::span<const SeedRecord> seed_records, std::string_view query,
    std::span<const std::string> books, std::string_view user_id, std::span<const std::uint8_t> master_key,
    std::size_t limit);

}  // namespace fellgrove
