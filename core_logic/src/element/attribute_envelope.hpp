#pragma once
// The attribute envelope kept in an element's data blob, {"InputSource":...,
// "InputSourceLocked":...,"it":...}, and the builders of new elements around it. The envelope
// text is compact JSON with every object's members in ascending byte order (see
// support/json_text.hpp). Free functions that never fail; they read the type registry (built
// once on first use) and nothing else, so they are safe from any thread.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "element/element.hpp"

namespace fellgrove {

// The envelope object: "InputSource" = normalize_input_source(input_source),
// "InputSourceLocked" = the flag, or the type's registry flag when absent (true for an unknown
// type), "it" = the attributes unchanged.
nlohmann::json build_attribute_envelope(std::string_view element_type, nlohmann::json attributes,
                                        std::string_view input_source, std::optional<bool> input_source_locked);

// The envelope text with the type's own input source and lock flag ("LocalDB" and true for a
// type that the registry does not know): the text of build_attribute_envelope's object.
std::string wrap_attributes(std::string_view element_type, const nlohmann::json& attributes);

// The envelope text with a caller-given source (normalised) and optional lock flag.
std::string wrap_attributes_with_source(std::string_view element_type, const nlohmann::json& attributes,
                                        std::string_view input_source, std::optional<bool> input_source_locked);

// The "it" member of an envelope object, or the value itself when it is no object with one.
const nlohmann::json& envelope_payload(const nlohmann::json& value);

// An element with id, type and address set and, when attributes are given, the blob set to the
// UTF-8 bytes of wrap_attributes(type, attributes); every other optional field absent.
Element new_element(std::string element_id, std::string element_type, std::optional<std::string> element_address,
                    std::optional<nlohmann::json> attributes);
Element new_element_of_type(std::string element_id, std::string_view element_type,
                            std::optional<std::string> element_address, std::optional<nlohmann::json> attributes);
// As new_element_of_type, the blob made by wrap_attributes_with_source.
Element new_element_with_source(std::string element_id, std::string_view element_type,
                                std::optional<std::string> element_address, std::optional<nlohmann::json> attributes,
                                std::string_view input_source, std::optional<bool> input_source_locked);

// The file name of a path without its last extension ("dir/Users.YAML" gives "Users"); the
// argument unchanged when it has no file-name part, or the part is not valid UTF-8, or the only
// dot starts the name.
std::string file_stem_string(std::string_view path);

}  // namespace fellgrove
