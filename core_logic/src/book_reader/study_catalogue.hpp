#pragma once
// The study catalogue: guided study paths ("ORLStudyPath") made of study resources
// ("ORLResource"), seeded from the boot contract's records under their own version, checked for
// consistency and sorted for the interface. Every title, summary and the like is a translation
// key. No lock of its own; each store call is serialised by the store.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "element/seed_record.hpp"
#include "element/element.hpp"
#include "storage/storage_state.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

inline constexpr std::string_view kStudyPathType = "ORLStudyPath";
inline constexpr std::string_view kStudyResourceType = "ORLResource";
inline constexpr std::string_view kStudySeedVersionKey = "orl_catalog_reference_seed_version";

struct StudyPath {
  std::string id;
  std::string title_key;
  std::string summary_key;
  std::string level_key;
  std::vector<std::string> resource_ids;
  bool featured = false;
  std::int64_t sort_order = 0;
  friend bool operator==(const StudyPath&, const StudyPath&) = default;
};

struct StudyResource {
  std::string id;
  std::string title_key;
  std::string summary_key;
  std::string teaching_key;
  std::string reflection_key;
  std::string practice_key;
  std::string format;
  std::string topic_key;
  std::vector<std::string> emotion_tags;
  std::string level_key;
  std::int64_t estimated_minutes = 0;
  std::vector<std::string> collection_keys;
  bool featured = false;
  std::int64_t sort_order = 0;
  friend bool operator==(const StudyResource&, const StudyResource&) = default;
};

struct StudyCatalog {
  std::vector<StudyPath> paths;
  std::vector<StudyResource> resources;
};

Result<StudyPath> study_path_from_element(const Element& element);
Result<StudyResource> study_resource_from_element(const Element& element);
Result<Element> study_catalog_seed_element(const SeedRecord& record);
Status ensure_study_catalog_seed(StorageState& store, std::span<const SeedRecord> seed_records);
Result<StudyCatalog> load_study_catalog(StorageState& store, std::span<const SeedRecord> seed_records);

}  // namespace fellgrove
