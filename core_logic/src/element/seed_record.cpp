/*
 * Builds seed records from plain values and turns a record into the element that a local seed
 * stores. seed_element copies its arguments without checking them; local_seed_element accepts a
 * record from any source, fails when no revision can be made, and hands the element back without
 * writing it to a store.
 */
#include "element/seed_record.hpp"

#include <optional>
#include <string>
#include <utility>

#include "element/attribute_envelope.hpp"
#include "element/element_revision.hpp"
#include "support/json_text.hpp"

namespace fellgrove {

SeedRecord seed_element(std::string_view id, std::string_view element_type, std::string_view path,
                        std::string_view kind, nlohmann::json attributes) {
  SeedRecord record;
  record.id = std::string(id);
  record.element_type = std::string(element_type);
  record.path = std::string(path);
  record.created_by = std::string(kSeedProductName);
  record.kind = std::string(kind);
  // Taken by value and moved in, so a caller that moves its object pays for no deep copy.
  record.attributes = std::move(attributes);
  record.icon = element_type == "ORLStudyPath" ? "book-open" : "sparkles";
  record.key = std::string(id);
  return record;
}

Result<Element> local_seed_element(const SeedRecord& record, std::string_view source) {
  auto revision = new_revision();
  if (!revision) return fail(revision.error());
  Element element = new_element(record.id, record.element_type, record.path, std::nullopt);
  // An empty object is not null: {} still gets an envelope.
  if (!record.attributes.is_null()) {
    // Wrapped from the record's own copy: a section's text is not copied once more on the way.
    const std::string envelope = wrap_attributes(record.element_type, record.attributes);
    element.element_data_blob = Bytes(envelope.begin(), envelope.end());
  }
  element.element_topic = record.created_by;
  element.element_revision = std::move(*revision);
  nlohmann::ordered_json meta;
  meta["category"] = record.kind;
  meta["localOnly"] = true;
  meta["source"] = source;
  element.element_meta_data = json::record_json(meta);
  return element;
}

}  // namespace fellgrove
