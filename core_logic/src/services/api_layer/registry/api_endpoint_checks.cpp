/*
 * Reads an endpoint definition from YAML text and checks it in a fixed order: its own fields, then
 * its inputs, then its response mapping. Each stage returns at its first failure, so later stages
 * may rely on what earlier ones established, and the order decides which message a definition with
 * several mistakes gets. The definition is only read; trimming and case folding happen on
 * temporaries.
 */
#include "services/api_layer/registry/api_endpoint_checks.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include <fmt/format.h>

#include "services/api_layer/definitions/api_endpoint_definition_reader.hpp"
#include "support/text.hpp"

namespace fellgrove::api {

namespace {

constexpr std::array<std::string_view, 5> kMethods = {"GET", "PUT", "POST", "PATCH", "DELETE"};

Status invalid(std::string message) { return fail(CoreError::validation(std::move(message))); }

// The four locations that fill the request body; check_inputs allows a definition just one of
// them.
bool is_body_location(InputLocation location) {
  return location == InputLocation::Body || location == InputLocation::JsonBody ||
         location == InputLocation::TextBody || location == InputLocation::Multipart;
}

Status check_endpoint(const ApiEndpointDefinition& d, const std::string& key) {
  // The array order sets which blank field is reported: with both provider and url blank, the
  // message names provider.
  const std::pair<std::string_view, const std::string*> fields[] = {
      {"provider", &d.provider}, {"name", &d.name}, {"description", &d.description}, {"url", &d.url}};
  for (const auto& [field, value] : fields) {
    if (text::is_blank(*value)) return invalid(fmt::format("API endpoint '{}' has an empty {}", key, field));
  }
  if (d.version != 1) {
    return invalid(fmt::format("API endpoint '{}' uses unsupported definition version {}", key, d.version));
  }
  // " get " is compared as "GET", while the message below quotes the method as written.
  const std::string method = text::ascii_uppercase(text::trim(d.method));
  if (std::find(kMethods.begin(), kMethods.end(), method) == kMethods.end()) {
    return invalid(fmt::format("API endpoint '{}' uses unsupported HTTP method '{}'", key, d.method));
  }
  return {};
}

Status check_inputs(const ApiEndpointDefinition& d, const std::string& key) {
  std::vector<std::string_view> names;
  std::optional<InputLocation> body_kind;
  bool mixed = false;
  for (const ApiInput& input : d.inputs) {
    const std::string_view name = text::trim(input.name);
    // Names are compared trimmed but with case kept: "id" and "id " clash, "id" and "Id" do not.
    if (name.empty() || std::find(names.begin(), names.end(), name) != names.end()) {
      return invalid(fmt::format("API endpoint '{}' has an empty or duplicate input name '{}'", key, input.name));
    }
    names.push_back(name);
    if (input.location == InputLocation::Path) {
      // Doubled braces are literal in fmt, so the name "id" gives "{id}". The url must contain
      // exactly that text, with the trimmed name.
      const std::string placeholder = fmt::format("{{{}}}", name);
      if (d.url.find(placeholder) == std::string::npos) {
        return invalid(
            fmt::format("API endpoint '{}' declares path input '{}' but URL omits {}", key, name, placeholder));
      }
    }
    if (is_body_location(input.location)) {
      // Repeating one kind is fine, such as two json_body inputs. The flag stays set once two
      // kinds differ, so body, text_body, body still counts as mixed.
      if (body_kind && *body_kind != input.location) mixed = true;
      body_kind = input.location;
    }
  }
  // Reported only after the loop, so a name or path error in a later input comes first.
  if (mixed) return invalid(fmt::format("API endpoint '{}' mixes incompatible request body sources", key));
  return {};
}

Status check_mapping(const ApiEndpointDefinition& d, const std::string& key, ElementTypeLookup find_type) {
  if (!d.response_mapping) return {};
  // Tested before the type lookup, so a binary endpoint gets this message even when its element
  // type is unknown.
  if (d.response_mode == ApiResponseMode::BinaryBase64) {
    return invalid(fmt::format("API endpoint '{}' cannot map a binary response into Elements", key));
  }
  const ResponseMapping& mapping = *d.response_mapping;
  // The name is passed as written, neither trimmed nor lowered here.
  const ElementTypeSchema* schema = find_type(mapping.element_type);
  if (schema == nullptr) return fail(unknown_element_type_mapping_error(d, mapping.element_type));
  const std::set<std::string> attributes = element_type_attribute_name_set(schema->attributes);
  for (const FieldMapping& field : mapping.fields) {
    // The set holds lowered names, so the field is trimmed and lowered to match: " SourceURL"
    // finds "sourceurl".
    if (!attributes.contains(text::ascii_lowercase(text::trim(field.element_field)))) {
      return invalid(fmt::format("API endpoint '{}' maps unknown '{}' attribute '{}'", key, mapping.element_type,
                                 field.element_field));
    }
    // Equal flags mean both or neither were given. Presence is what counts, so an empty
    // static_value is a valid source.
    if (field.source_path.has_value() == field.static_value.has_value()) {
      return invalid(fmt::format("API endpoint '{}' field '{}' must declare exactly one of source_path or static_value",
                                 key, field.element_field));
    }
    // Unlike a static value, a path must not be blank.
    if (field.source_path && text::is_blank(*field.source_path)) {
      return invalid(fmt::format("API endpoint '{}' field '{}' has an empty source_path", key, field.element_field));
    }
  }
  for (const MetaFieldMapping& meta : mapping.meta_fields) {
    if (text::is_blank(meta.source_path) || text::is_blank(meta.meta_key)) {
      return invalid(fmt::format("API endpoint '{}' has an empty metadata mapping path or key", key));
    }
  }
  return {};
}

}  // namespace

CoreError unknown_element_type_mapping_error(const ApiEndpointDefinition& definition, std::string_view element_type) {
  return CoreError::validation(
      fmt::format("API endpoint '{}' maps to unknown ElementType '{}'", definition.key(), element_type));
}

std::set<std::string> element_type_attribute_name_set(std::span<const AttributeDefinition> attributes) {
  std::set<std::string> names;
  // Names that differ only in ASCII case collapse into one entry.
  for (const AttributeDefinition& attribute : attributes) names.insert(text::ascii_lowercase(attribute.name));
  return names;
}

Status check_api_endpoint_definition(const ApiEndpointDefinition& definition, ElementTypeLookup find_type) {
  // Built once from the unchecked fields, so a message can carry a blank part: a provider of one
  // space gives " /widgets".
  const std::string key = definition.key();
  if (auto ok = check_endpoint(definition, key); !ok) return ok;
  if (auto ok = check_inputs(definition, key); !ok) return ok;
  return check_mapping(definition, key, find_type);
}

Result<ApiEndpointDefinition> read_endpoint_definition_text(std::string_view text) {
  auto definition = read_api_endpoint_definition(text);
  if (!definition) {
    // The reader's plain error text is wrapped, so syntax and rule failures reach callers as the
    // same kind of error.
    return fail(CoreError::validation(fmt::format("Failed to parse API endpoint YAML: {}", definition.error())));
  }
  return std::move(*definition);
}

Result<ApiEndpointDefinition> parse_api_endpoint_definition(std::string_view text) {
  auto definition = read_endpoint_definition_text(text);
  if (!definition) return definition;
  // Binds the checks to the program's own type lookup; check_api_endpoint_definition accepts
  // another one.
  if (auto ok = check_api_endpoint_definition(*definition, &type_schema); !ok) return fail(ok.error());
  return std::move(*definition);
}

}  // namespace fellgrove::api
