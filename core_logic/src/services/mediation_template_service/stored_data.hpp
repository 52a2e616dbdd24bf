#pragma once
// The stored edition and template data of `VessimarEdition` and `VessimarTemplate` elements:
// the conversion of a record into the JSON value that `wrap_attributes` stores as the
// envelope's "it" (every member present, objects keyed in ascending byte order), and the
// decoders that read a stored element back. A blob holding the bare record, without an
// envelope, decodes too. Pure functions; safe from any thread.

#include <nlohmann/json.hpp>

#include "element/element.hpp"
#include "services/mediation_template_service/stored_records.hpp"
#include "support/core_error.hpp"

namespace fellgrove::mediation {

nlohmann::json vessimar_edition_data_to_json(const StoredVessimarEditionData& edition);
nlohmann::json vessimar_template_data_to_json(const StoredVessimarTemplateData& definition);

// The record of the element's data blob (an element without one reads as the empty text), or
// Internal "Failed to decode VessimarEdition blob: " / "Failed to decode VessimarTemplate blob: "
// and the reader's text. The element type is not checked.
Result<StoredVessimarEditionData> decode_vessimar_edition_blob(const Element& element);
Result<StoredVessimarTemplateData> decode_vessimar_template_blob(const Element& element);

}  // namespace fellgrove::mediation
