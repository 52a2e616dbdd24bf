/*
 * Builds the stored form of endpoint definitions and brings the store into line with a registry. A
 * definition becomes one JSON blob of attributes and one JSON text of metadata, both placed in an
 * element with a fresh revision. The ensure run builds each element, reads its stored counterpart
 * and compares the two, writing only on a difference. The comparison is on bytes, so any change to
 * the JSON built here causes existing elements to be rewritten on the next run.
 */
#include "services/api_layer/store/api_endpoint_elements.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "element/attribute_envelope.hpp"
#include "element/element_revision.hpp"
#include "services/api_layer/calls/json_text.hpp"
#include "storage/element_store_access.hpp"

namespace fellgrove::api {

namespace {

// Keeps absent text (null) apart from empty text (""), which matters for a static value that is
// deliberately empty.
nlohmann::json text_or_null(const std::optional<std::string>& text) { return text ? nlohmann::json(*text) : nlohmann::json(); }

// Starts from an explicit array so that no inputs gives [] and not null. An absent description or
// default is written as "", so here, unlike in the key maps, absent and empty look the same.
nlohmann::json inputs_json(const std::vector<ApiInput>& inputs) {
  nlohmann::json out = nlohmann::json::array();
  for (const ApiInput& input : inputs) {
    out.push_back({{"name", input.name},
                   {"location", input_location_name(input.location)},
                   {"required", input.required},
                   {"description", input.description.value_or("")},
                   {"default", input.default_value.value_or("")}});
  }
  return out;
}

// A definition without a mapping gives null, while one with a mapping always carries both lists,
// even when they are empty.
nlohmann::json key_maps_json(const std::optional<ResponseMapping>& mapping) {
  if (!mapping) return nullptr;
  nlohmann::json fields = nlohmann::json::array();
  for (const FieldMapping& field : mapping->fields) {
    fields.push_back({{"element_field", field.element_field},
                      {"source_path", text_or_null(field.source_path)},
                      {"static_value", text_or_null(field.static_value)},
                      {"required", field.required}});
  }
  nlohmann::json meta_fields = nlohmann::json::array();
  for (const MetaFieldMapping& meta : mapping->meta_fields) {
    meta_fields.push_back({{"source_path", meta.source_path}, {"meta_key", meta.meta_key}});
  }
  return {{"element_type", mapping->element_type},
          {"iterate_over", text_or_null(mapping->iterate_over)},
          {"fields", std::move(fields)},
          {"meta_fields", std::move(meta_fields)}};
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

std::string api_endpoint_element_id(const ApiEndpointDefinition& definition) {
  return fmt::format("APEND-{}-{}", definition.provider, definition.name);
}

Result<Element> api_endpoint_element(const ApiEndpointDefinition& definition) {
  // Made anew on each call, so two builds of one definition differ in their revision alone.
  auto revision = new_revision();
  if (!revision) return fail(revision.error());
  const nlohmann::json attributes = {{"Vendor", definition.provider},
                           {"Version", definition.version},
                           {"URL", definition.url},
                           {"Method", definition.method},
                           {"Inputs", inputs_json(definition.inputs)},
                           {"Outputs", nlohmann::json::array({{{"response_mode", response_mode_name(definition.response_mode)}}})},
                           {"KeyMaps", key_maps_json(definition.response_mapping)}};
  const nlohmann::json meta = {{"provider", definition.provider},
                     {"endpoint_name", definition.name},
                     {"description", definition.description},
                     {"endpoint_key", definition.key()},
                     {"catalog_authority", "embedded"},
                     {"read_only", true}};
  Element element;
  element.element_id = api_endpoint_element_id(definition);
  element.element_type = std::string(kApiEndpointElementType);
  element.element_topic = definition.key();
  element.element_data_blob = bytes_of(wrap_attributes(kApiEndpointElementType, attributes));
  element.element_revision = std::move(*revision);
  element.element_meta_data = write_json_compact(meta);
  return element;
}

// The revision is left out on purpose: the built one is always new, so comparing it would rewrite
// every element on every run. Address and owner are never set on a built element, so a stored
// value in either counts as a difference.
bool same_endpoint_element(const Element& stored, const Element& built) {
  return stored.element_type == built.element_type && stored.element_address == built.element_address &&
         stored.element_topic == built.element_topic && stored.element_data_blob == built.element_data_blob &&
         stored.element_owner_id == built.element_owner_id && stored.element_meta_data == built.element_meta_data;
}

Result<std::vector<Element>> ensure_api_endpoint_elements(StorageState& store, const ApiEndpointRegistry& registry) {
  std::vector<Element> elements;
  elements.reserve(registry.size());
  // The map has no defined order, so which elements are already written when a failure ends the
  // run can vary.
  for (const auto& [key, definition] : registry) {
    auto built = api_endpoint_element(definition);
    if (!built) return fail(built.error());
    // Two layers: a failed read ends the run, while a successful read may still hold no element,
    // which means it has to be inserted.
    auto stored = store.get_element(built->element_id, kApiEndpointElementType);
    if (!stored) return fail(stored.error());
    if (*stored && same_endpoint_element(**stored, *built)) {
      // Returns the stored element, not the built one, whose new revision was never written.
      elements.push_back(std::move(**stored));
      continue;
    }
    // Read again just before writing (the upsert's own lookup): another writer may have acted since.
    if (auto written = upsert_element(store, *built); !written) return fail(written.error());
    // Added only after the write succeeded, so the revision returned is the one handed to the
    // store.
    elements.push_back(std::move(*built));
  }
  return elements;
}

}  // namespace fellgrove::api
