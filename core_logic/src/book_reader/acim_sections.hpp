#pragma once
// The course's three books as shared "ACIMSection" elements, ordered by one "IAMStructure" per
// book, and the reader catalogue seed that keeps them in step with the built-in seed records.
//
// Nothing here holds a lock or caches anything: every load reads the sections and structures
// from the store again, and each store call is serialised by the store itself. Two seeds that run
// at once write the same elements and version (only revisions differ).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "element/seed_record.hpp"
#include "element/element.hpp"
#include "storage/iam_structures.hpp"
#include "storage/storage_state.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

inline constexpr std::string_view kAcimSectionType = "ACIMSection";
inline constexpr std::string_view kAcimSectionIdPrefix = "ACIM-SECTION-";
inline constexpr std::string_view kAcimStructurePrefix = "IAM-VEYRITH-";
inline constexpr std::string_view kAcimSeedVersionKey = "acim_catalog_reference_seed_version";
// The one built-in version of both the reader seed and the study catalogue seed.
inline constexpr std::string_view kReferenceSeedVersion = "2026-09-07-v1";
// Reading order of the books.
inline constexpr std::string_view kAcimBooks[] = {"text", "workbook", "manual"};

// One section in memory; every text trimmed.
struct AcimSectionRecord {
  std::string section_id;
  std::string book;
  std::string title;
  std::string plain_text;
  std::int64_t sort_order = 0;
  friend bool operator==(const AcimSectionRecord&, const AcimSectionRecord&) = default;
};

// "ACIM-SECTION-" and the key with its ASCII letters upper-cased (other bytes unchanged).
std::string acim_section_element_id(std::string_view section_key);

// The trimmed, non-empty text member `name` of `attributes`; else Validation
// "Veyrith {kind} element is missing {name}".
Result<std::string> required_text_attribute(const nlohmann::json& attributes, std::string_view name,
                                            std::string_view kind);

// The member when it is a JSON integer within signed 64 bits, else 0.
std::int64_t integer_attribute_or_zero(const nlohmann::json& attributes, std::string_view name);

Result<AcimSectionRecord> acim_section_from_element(const Element& element);

// The section of `section_key` (ASCII letter case ignored); Storage
// "ACIM section '{key}' not found" with the key as passed.
Result<AcimSectionRecord> find_acim_section(ElementStoreAccess& store, std::string_view section_key);

// Every section in reading order (Text, Workbook, Manual, each by its book structure), checking
// that structures and sections agree one to one.
Result<std::vector<AcimSectionRecord>> load_acim_sections(StorageState& store, std::string_view user_id);

// One listed section element as read, under the id of the row it came from.
struct StoredAcimSection {
  std::string element_id;
  AcimSectionRecord record;
};

// The section elements of a listing, read in listing order; the first unreadable one, or the
// second one with the same computed element id, fails the reading.
Result<std::vector<StoredAcimSection>> read_acim_sections(std::vector<Element> elements);

// What the reading order needs of a section, under its computed element id; `position` is the
// caller's own.
struct AcimSectionKey {
  std::string_view section_id;
  std::string_view book;
  std::size_t position = 0;
};

// The positions of `sections` in reading order by the book structures among `structures`, with
// the checks of `load_acim_sections`.
Result<std::vector<std::size_t>> acim_reading_order(const std::unordered_map<std::string, AcimSectionKey>& sections,
                                                    std::vector<VisibleIamStructure> structures);

// The ids of the three book structures, in reading order of the books.
std::vector<std::string> acim_book_structure_ids();

// The element a reader seed record becomes (new revision; never encrypted).
Result<Element> seed_record_element(const SeedRecord& record);

// Writes the missing reader seed records while the stored version is current, all of them when
// it is not, and then the version; nothing at all when current and complete. After writing it
// brings the store's search index in step (refresh_section_index).
Status ensure_acim_catalog_seed(StorageState& store, std::span<const SeedRecord> seed_records);

}  // namespace fellgrove
