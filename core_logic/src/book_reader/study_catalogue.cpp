/*
 * Seeds the study paths and resources into the store, reads them back as typed records, sorts them
 * and refuses a catalogue whose paths do not fit its resources. Loading seeds first, so even a new
 * store can answer. Parsing is strict about the required texts and lenient about lists and flags,
 * which fall back to empty or false. The links between paths and resources are checked only once
 * both lists are complete.
 */
#include "book_reader/study_catalogue.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "book_reader/acim_sections.hpp"
#include "element/seed_record.hpp"
#include "storage/protected_payload.hpp"
#include "support/text.hpp"

namespace fellgrove {
namespace {

// A missing field, a value that is not a string and a blank string all give the same error. The
// result is a trimmed copy, since the trimmed view points into the JSON.
Result<std::string> required_text(const nlohmann::json& attributes, std::string_view name, std::string_view kind) {
  if (attributes.is_object()) {
    auto it = attributes.find(name);
    if (it != attributes.end() && it->is_string()) {
      std::string_view trimmed = text::trim(it->get_ref<const std::string&>());
      if (!trimmed.empty()) return std::string(trimmed);
    }
  }
  return fail(CoreError::validation(fmt::format("Orlendel {} element is missing {}", kind, name)));
}

// Skips items that are not strings or are blank, and keeps order and duplicates: [" a ", 3, "",
// "a"] gives "a", "a". A missing or wrongly typed list comes back empty, not as an error.
std::vector<std::string> text_list(const nlohmann::json& attributes, std::string_view name) {
  std::vector<std::string> out;
  if (!attributes.is_object()) return out;
  auto it = attributes.find(name);
  if (it == attributes.end() || !it->is_array()) return out;
  for (const auto& item : *it) {
    if (!item.is_string()) continue;
    std::string_view trimmed = text::trim(item.get_ref<const std::string&>());
    if (!trimmed.empty()) out.emplace_back(trimmed);
  }
  return out;
}

// Only a JSON true counts; the string "true" and the number 1 both give false.
bool flag(const nlohmann::json& attributes, std::string_view name) {
  if (!attributes.is_object()) return false;
  auto it = attributes.find(name);
  return it != attributes.end() && it->is_boolean() && it->get<bool>();
}

// Reads the listed required texts in order; the first failure wins.
Status read_texts(const nlohmann::json& attributes, std::string_view kind,
                  std::initializer_list<std::pair<std::string_view, std::string*>> fields) {
  // Fields ahead of the failing one are already filled by then, so callers discard the whole
  // record on an error.
  for (auto [name, field] : fields) {
    auto value = required_text(attributes, name, kind);
    if (!value) return fail(value.error());
    *field = std::move(*value);
  }
  return {};
}

template <class T>
void sort_by_order_then_title(std::vector<T>& items) {
  // Orders (2, "a"), (1, "z"), (1, "b") as (1, "b"), (1, "z"), (2, "a"). Ties are broken by the
  // translation key and not by the title shown, and full equals keep the order in which the store
  // listed them.
  std::stable_sort(items.begin(), items.end(), [](const T& a, const T& b) {
    if (a.sort_order != b.sort_order) return a.sort_order < b.sort_order;
    return a.title_key < b.title_key;
  });
}

}  // namespace

Result<StudyPath> study_path_from_element(const Element& element) {
  auto attributes = read_element_payload(element, std::nullopt);
  if (!attributes) return fail(attributes.error());
  const nlohmann::json& a = *attributes;
  StudyPath path;
  if (auto read = read_texts(a, "study path",
                             {{"PathID", &path.id}, {"TitleKey", &path.title_key}, {"SummaryKey", &path.summary_key},
                              {"LevelKey", &path.level_key}});
      !read) {
    return fail(read.error());
  }
  // An empty list passes here and is refused later by load_study_catalog.
  path.resource_ids = text_list(a, "ResourceIDs");
  path.featured = flag(a, "Featured");
  path.sort_order = integer_attribute_or_zero(a, "SortOrder");
  return path;
}

Result<StudyResource> study_resource_from_element(const Element& element) {
  auto attributes = read_element_payload(element, std::nullopt);
  if (!attributes) return fail(attributes.error());
  const nlohmann::json& a = *attributes;
  StudyResource r;
  if (auto read = read_texts(a, "resource",
                             {{"ResourceID", &r.id},
                              {"TitleKey", &r.title_key},
                              {"SummaryKey", &r.summary_key},
                              {"TeachingKey", &r.teaching_key},
                              {"ReflectionKey", &r.reflection_key},
                              {"PracticeKey", &r.practice_key},
                              {"Format", &r.format},
                              {"TopicKey", &r.topic_key}});
      !read) {
    return fail(read.error());
  }
  r.emotion_tags = text_list(a, "EmotionTags");
  // Read after the other required texts, so a resource that lacks both TopicKey and LevelKey is
  // reported for TopicKey.
  auto level = required_text(a, "LevelKey", "resource");
  if (!level) return fail(level.error());
  r.level_key = std::move(*level);
  r.estimated_minutes = integer_attribute_or_zero(a, "EstimatedMinutes");
  r.collection_keys = text_list(a, "CollectionKeys");
  r.featured = flag(a, "Featured");
  r.sort_order = integer_attribute_or_zero(a, "SortOrder");
  return r;
}

Result<Element> study_catalog_seed_element(const SeedRecord& record) {
  return local_seed_element(record, "product-catalog");
}

// Brings the store up to the seed records. When the stored version is current, only missing rows
// are written; otherwise all study records are. Rows that the seed no longer names are not removed
// here.
Status ensure_study_catalog_seed(StorageState& store, std::span<const SeedRecord> seed_records) {
  // Keyed by type and id together, so a path and a resource with the same id do not hide each
  // other.
  std::set<std::pair<std::string, std::string>> stored;
  for (std::string_view type : {kStudyPathType, kStudyResourceType}) {
    auto listed = store.list_elements_by_type(type);
    if (!listed) return fail(listed.error());
    for (const Element& e : *listed) stored.emplace(e.element_type, e.element_id);
  }
  auto version = store.get_engine_metadata(kStudySeedVersionKey);
  if (!version) return fail(version.error());
  // A version that was never stored counts as not current, which is the case of a new store.
  const bool current = version->has_value() && **version == kReferenceSeedVersion;

  std::vector<Element> to_write;
  for (const SeedRecord& record : seed_records) {
    if (record.element_type != kStudyPathType && record.element_type != kStudyResourceType) continue;
    // A row that is already there is left alone at the current version, whatever its content. If
    // one of five records is missing from the store, only that one is written.
    if (current && stored.contains({record.element_type, record.id})) continue;
    auto element = study_catalog_seed_element(record);
    if (!element) return fail(element.error());
    to_write.push_back(std::move(*element));
  }
  // With an outdated version and no study records to write, the function still goes on to store
  // the new version.
  if (current && to_write.empty()) return {};
  if (!to_write.empty()) {
    if (auto saved = store.save_elements_batch(to_write); !saved) return saved;
  }
  // The version is stored last. If saving the rows fails, the old version stays and the next call
  // writes the records again.
  return store.set_engine_metadata(kStudySeedVersionKey, kReferenceSeedVersion);
}

// All or nothing: one stored row that cannot be parsed fails the whole load, even if that row did
// not come from the seed records.
Result<StudyCatalog> load_study_catalog(StorageState& store, std::span<const SeedRecord> seed_records) {
  if (auto seeded = ensure_study_catalog_seed(store, seed_records); !seeded) return fail(seeded.error());
  StudyCatalog catalog;
  auto paths = store.list_elements_by_type(kStudyPathType);
  if (!paths) return fail(paths.error());
  for (const Element& e : *paths) {
    auto path = study_path_from_element(e);
    if (!path) return fail(path.error());
    catalog.paths.push_back(std::move(*path));
  }
  sort_by_order_then_title(catalog.paths);
  auto resources = store.list_elements_by_type(kStudyResourceType);
  if (!resources) return fail(resources.error());
  for (const Element& e : *resources) {
    auto resource = study_resource_from_element(e);
    if (!resource) return fail(resource.error());
    catalog.resources.push_back(std::move(*resource));
  }
  sort_by_order_then_title(catalog.resources);

  // Holds the ResourceID values from the payloads, not the row ids, because those are what the
  // paths refer to.
  std::set<std::string, std::less<>> resource_ids;
  for (const StudyResource& r : catalog.resources) resource_ids.insert(r.id);
  // Paths are checked in sorted order, so the first faulty one in that order is reported. A path
  // listing "r1" and "r2" when only "r1" was loaded fails and names "r2".
  for (const StudyPath& path : catalog.paths) {
    if (path.resource_ids.empty()) {
      return fail(CoreError::validation(fmt::format("Orlendel study path '{}' has no resources", path.id)));
    }
    for (const std::string& id : path.resource_ids) {
      if (!resource_ids.contains(id)) {
        return fail(CoreError::validation(
            fmt::format("Orlendel study path '{}' references missing resource '{}'", path.id, id)));
      }
    }
  }
  return catalog;
}

}  // namespace fellgrove
