/*
 * Wraps element attributes in envelope JSON, builds elements around it and takes file stems from
 * paths. The envelope has two producers: build_attribute_envelope returns an object, while both
 * wrap functions go through envelope_text, which writes the same members straight to text. A
 * change to the members or their order must therefore be made in both. The new_element functions
 * store that text as bytes in the data blob, and envelope_payload undoes the wrapping on a parsed
 * value.
 */
#include "element/attribute_envelope.hpp"

#include "element/element_type_registry.hpp"
#include "support/json_text.hpp"
#include "support/utf8.hpp"

namespace fellgrove {

namespace {

Bytes to_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace

nlohmann::json build_attribute_envelope(std::string_view element_type, nlohmann::json attributes,
                                        std::string_view input_source, std::optional<bool> input_source_locked) {
  nlohmann::json envelope = nlohmann::json::object();
  envelope["InputSource"] = normalize_input_source(input_source);
  // The argument of value_or is evaluated before the call, so the registry is read even when the
  // caller gives a flag.
  envelope["InputSourceLocked"] = input_source_locked.value_or(type_input_source_locked(element_type));
  envelope["it"] = std::move(attributes);
  return envelope;
}

namespace {

// The text canonical_json gives the envelope object, written without building it: its three
// members stand in that byte order, and a normalised source is a plain name that needs no escape.
std::string envelope_text(std::string_view input_source, bool locked, const nlohmann::json& attributes) {
  // "InputSource" is a prefix of "InputSourceLocked" and so sorts before it; "it" comes last
  // because lower-case letters follow upper-case ones in byte order.
  std::string text = R"({"InputSource":")";
  text += normalize_input_source(input_source);
  text += locked ? R"(","InputSourceLocked":true,"it":)" : R"(","InputSourceLocked":false,"it":)";
  text += json::canonical_json(attributes);
  text += '}';
  return text;
}

}  // namespace

std::string wrap_attributes(std::string_view element_type, const nlohmann::json& attributes) {
  return envelope_text(type_input_source(element_type), type_input_source_locked(element_type), attributes);
}

std::string wrap_attributes_with_source(std::string_view element_type, const nlohmann::json& attributes,
                                        std::string_view input_source, std::optional<bool> input_source_locked) {
  return envelope_text(input_source, input_source_locked.value_or(type_input_source_locked(element_type)), attributes);
}

// The result is a reference into the argument, not a copy, so it must not outlive the value passed
// in.
const nlohmann::json& envelope_payload(const nlohmann::json& value) {
  if (value.is_object()) {
    auto it = value.find("it");
    if (it != value.end()) return *it;
  }
  return value;
}

Element new_element(std::string element_id, std::string element_type, std::optional<std::string> element_address,
                    std::optional<nlohmann::json> attributes) {
  Element e;
  e.element_id = std::move(element_id);
  e.element_type = std::move(element_type);
  e.element_address = std::move(element_address);
  // The type has been moved into e by now, so the registry lookup must use e.element_type, not the
  // parameter. Attributes holding JSON null still make a blob, with "it":null.
  if (attributes) e.element_data_blob = to_bytes(wrap_attributes(e.element_type, std::move(*attributes)));
  return e;
}

Element new_element_of_type(std::string element_id, std::string_view element_type,
                            std::optional<std::string> element_address, std::optional<nlohmann::json> attributes) {
  return new_element(std::move(element_id), std::string(element_type), std::move(element_address),
                     std::move(attributes));
}

Element new_element_with_source(std::string element_id, std::string_view element_type,
                                std::optional<std::string> element_address, std::optional<nlohmann::json> attributes,
                                std::string_view input_source, std::optional<bool> input_source_locked) {
  Element e;
  e.element_id = std::move(element_id);
  e.element_type = std::string(element_type);
  e.element_address = std::move(element_address);
  if (attributes) {
    e.element_data_blob = to_bytes(
        wrap_attributes_with_source(e.element_type, std::move(*attributes), input_source, input_source_locked));
  }
  return e;
}

std::string file_stem_string(std::string_view path) {
  std::string_view name = path;
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  if (auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // These cases return the whole path, directories included: "a/.." stays "a/.." and "/" stays
  // "/", although the loop above has emptied the name.
  if (name.empty() || name == "." || name == ".." || !utf8::is_valid(name)) return std::string(path);
  const auto dot = name.rfind('.');
  // A dot at position 0 starts a hidden file's name and is no extension, so ".hidden" stays whole.
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

}  // namespace fellgrove
