#pragma once
// A local user's private reading progress: one "ACIMReadingProgress" element per user and
// section, owned by the user, its envelope sealed under the user's master key and the user id in
// its element id; and the catalogue, opening and section-state views built from it.
//
// Listings skip other owners' elements before reading any payload, so another user's progress
// is never decrypted. No locks of its own: each store call is serialised by the store; a save is
// a lookup and then an insert or update, with nothing held between them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "element/seed_record.hpp"
#include "book_reader/acim_sections.hpp"
#include "element/element.hpp"
#include "storage/element_store_access.hpp"
#include "storage/storage_state.hpp"
#include "support/core_error.hpp"
#include "support/time.hpp"

namespace fellgrove {

inline constexpr std::string_view kAcimProgressType = "ACIMReadingProgress";

struct AcimProgressRecord {
  std::string section_id;
  std::string book;
  std::int64_t last_opened_at = 0;
  bool completed = false;
  bool bookmarked = false;
  friend bool operator==(const AcimProgressRecord&, const AcimProgressRecord&) = default;
};

struct AcimSectionView {
  std::string id;
  std::string book;
  std::string title;
  std::int64_t sort_order = 0;
  bool completed = false;
  bool bookmarked = false;
  std::int64_t last_opened_at = 0;
};

// The opened form: the section view with the whole plain text.
struct AcimOpenedSectionView {
  std::string id;
  std::string book;
  std::string title;
  std::string plain_text;
  std::int64_t sort_order = 0;
  bool completed = false;
  bool bookmarked = false;
  std::int64_t last_opened_at = 0;
};

struct AcimCatalogView {
  std::vector<AcimSectionView> sections;
  std::uint64_t total_sections = 0;
  std::uint64_t completed_sections = 0;
  std::uint64_t bookmarked_sections = 0;
  std::optional<std::string> last_opened_section_id;
};

struct AcimSectionStateView {
  std::string section_id;
  std::string book;
  bool completed = false;
  bool bookmarked = false;
  std::int64_t last_opened_at = 0;
};

using ProgressBySection = std::unordered_map<std::string, AcimProgressRecord>;

// Whole seconds since the Unix epoch. Internal "System clock error: second time provided was
// later than self" before 1970, "System time exceeds supported range" beyond signed 64 bits.
Result<std::int64_t> unix_time_now();
Result<std::int64_t> unix_time_at(timefmt::Clock::time_point now);

// "ACIM-PROGRESS-{user}-{section}".
std::string acim_progress_element_id(std::string_view user_id, std::string_view section_id);

Result<AcimProgressRecord> reading_progress_from_element(const Element& element,
                                                         std::span<const std::uint8_t> master_key);
Result<ProgressBySection> load_reading_progress(ElementStoreAccess& store, std::string_view user_id,
                                                std::span<const std::uint8_t> master_key);
Result<std::optional<AcimProgressRecord>> find_reading_progress(ElementStoreAccess& store, std::string_view user_id,
                                                                std::string_view section_id,
                                                                std::span<const std::uint8_t> master_key);
Status save_reading_progress(ElementStoreAccess& store, std::string_view user_id, std::span<const std::uint8_t> master_key,
                             const AcimProgressRecord& record);

// The clock the reader uses; tests replace it to pin times and clock failures.
using UnixClock = Result<std::int64_t> (*)();

Result<AcimCatalogView> reader_load_catalog(StorageState& store, std::span<const SeedRecord> seed_records,
                                            std::string_view user_id, std::span<const std::uint8_t> master_key);
Result<AcimOpenedSectionView> reader_open_section(StorageState& store, std::string_view section_id,
                                                  std::string_view user_id, std::span<const std::uint8_t> master_key,
                                                  UnixClock clock = unix_time_now);
Result<AcimSectionStateView> reader_set_section_state(StorageState& store, std::string_view section_id, bool completed,
                                                      bool bookmarked, std::string_view user_id,
                                                      std::span<const std::uint8_t> master_key);

}  // namespace fellgrove
