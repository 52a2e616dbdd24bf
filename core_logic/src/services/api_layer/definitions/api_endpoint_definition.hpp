#pragma once
// The records of one API endpoint definition as read from its YAML text: the endpoint
// (provider, name, description, definition version, method, URL), its inputs and where each goes
// in a request, how the response body is decoded, and an optional mapping of responses onto
// elements. Records are plain values, owned whole, never changed after reading; "absent" and
// "present but empty" are different for every optional text. Whether a definition makes sense
// is checked when the registry takes it, not here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fellgrove::api {

// Where an input's value goes in the request, in declared order.
enum class InputLocation { Query, Header, Body, Path, JsonBody, TextBody, Multipart };

// How a response body is decoded, in declared order; Json when the text names none.
enum class ApiResponseMode { Json, Text, BinaryBase64 };

struct ApiInput {
  std::string name;
  InputLocation location = InputLocation::Query;
  bool required = false;
  std::optional<std::string> description;
  std::optional<std::string> default_value;  // the key `default`; a text whatever scalar was written
};

struct FieldMapping {
  std::string element_field;
  std::optional<std::string> source_path;
  std::optional<std::string> static_value;
  bool required = false;
};

struct MetaFieldMapping {
  std::string source_path;
  std::string meta_key;
};

struct ResponseMapping {
  std::string element_type;
  std::optional<std::string> iterate_over;
  std::vector<FieldMapping> fields;
  std::vector<MetaFieldMapping> meta_fields;
};

struct ApiEndpointDefinition {
  std::string provider;
  std::string name;
  std::string description;
  std::uint32_t version = 0;
  std::string method;
  std::string url;
  std::vector<ApiInput> inputs;
  ApiResponseMode response_mode = ApiResponseMode::Json;
  std::optional<ResponseMapping> response_mapping;

  // The endpoint key: provider, "/", name, exactly as read.
  std::string key() const { return provider + "/" + name; }
};

// The words of the two fixed sets as definition texts write them, and back.
std::string_view input_location_name(InputLocation location);  // "json_body"
std::optional<InputLocation> input_location_from_name(std::string_view word);
std::string_view response_mode_name(ApiResponseMode mode);     // "binary_base64"
std::optional<ApiResponseMode> response_mode_from_name(std::string_view word);

// The allowed words in declared order, for the reader's error texts.
inline constexpr std::string_view kInputLocationWords[] = {"query", "header", "body", "path",
                                                           "json_body", "text_body", "multipart"};
inline constexpr std::string_view kResponseModeWords[] = {"json", "text", "binary_base64"};

}  // namespace fellgrove::api
