/*
 * Converts edition and template records to JSON and reads them back from an element's blob. Both
 * decoders share decode_blob, which parses the text, takes the record out of its envelope and
 * hands it to the record codec. A failure in parsing or in reading the record comes back as an
 * Internal error with the type name and the cause.
 */
#include "services/mediation_template_service/stored_data.hpp"

#include <string>
#include <string_view>

#include "support/json_text.hpp"

namespace fellgrove::mediation {

namespace {

template <class R>
Result<R> decode_blob(const Element& element, std::string_view type_name) {
  const auto failed = [&](std::string_view cause) {
    return fail(CoreError::internal("Failed to decode " + std::string(type_name) + " blob: " + std::string(cause)));
  };
  std::string_view text;
  if (element.element_data_blob) {
    text = {reinterpret_cast<const char*>(element.element_data_blob->data()), element.element_data_blob->size()};
  }
  auto value = json::parse_json(text);
  if (!value) return failed(value.error());
  // The record stands under the envelope's "it"; a value without one is taken as the record.
  if (value->is_object()) {
    if (auto it = value->find("it"); it != value->end()) {
      // Moved to a local first, because the record lives inside the object that the assignment to
      // *value replaces.
      nlohmann::json record = std::move(*it);
      *value = std::move(record);
    }
  }
  auto record = records::read_record_value<R>(std::move(*value));
  if (!record) return failed(record.error().text);
  return std::move(*record);
}

}  // namespace

nlohmann::json vessimar_edition_data_to_json(const StoredVessimarEditionData& edition) {
  return records::to_json_value(edition);
}

nlohmann::json vessimar_template_data_to_json(const StoredVessimarTemplateData& definition) {
  return records::to_json_value(definition);
}

Result<StoredVessimarEditionData> decode_vessimar_edition_blob(const Element& element) {
  return decode_blob<StoredVessimarEditionData>(element, "VessimarEdition");
}

Result<StoredVessimarTemplateData> decode_vessimar_template_blob(const Element& element) {
  return decode_blob<StoredVessimarTemplateData>(element, "VessimarTemplate");
}

}  // namespace fellgrove::mediation
