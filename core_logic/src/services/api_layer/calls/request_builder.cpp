/*
 * Turns a definition and the caller's values into a prepared HTTP request in two steps. Resolving
 * reduces the values to the declared inputs; building then fills the URL template, checks the
 * method, and goes over the inputs in declared order to add query pairs, headers and body pieces.
 * Body pieces gather in local holders while one body kind records which form was claimed, and the
 * body is set on the request after the last input. The first failure ends the build and is
 * returned as the error.
 */
#include "services/api_layer/calls/request_builder.hpp"

#include <optional>

#include "services/api_layer/calls/json_text.hpp"
#include "support/secret.hpp"
#include "support/text.hpp"
#include "support/url/percent_encoding.hpp"

namespace fellgrove::api {

namespace {

// The body form claimed so far; it stays None until a body input that has a value is reached.
enum class BodyKind { None, Members, Json, Text, Multipart };

CoreError multiple_body_sources_error() {
  return CoreError::validation("API endpoint defines multiple request body sources");
}

// A `body` input adds to the members, a `multipart` input to the parts; every other addition
// to a body that already holds something breaks the rule.
Status claim_body(BodyKind& current, BodyKind wanted) {
  bool accumulates = wanted == BodyKind::Members || wanted == BodyKind::Multipart;
  // Members after Members passes, and so does Multipart after Multipart. Json after Json fails,
  // and so does Multipart after Members, although both of those accumulate.
  if (current == BodyKind::None || (accumulates && current == wanted)) {
    current = wanted;
    return {};
  }
  return fail(multiple_body_sources_error());
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a value that contains the placeholder is not
  // expanded again and the loop ends.
  for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

Status check_path_value(const ApiInput& input, std::string_view value) {
  // The comparison is exact: ".." is refused while "..." passes. Percent-encoding leaves dots as
  // they are, so it would not stop a dot segment from changing the route.
  if (text::is_blank(value) || value == "." || value == "..") {
    return fail(CoreError::validation(fmt::format(
        "Invalid value for path input '{}': a path segment must not be empty, '.' or '..'", input.name)));
  }
  return {};
}

}  // namespace

Result<ApiInputValues> resolve_api_inputs(std::string_view endpoint_key, const ApiEndpointDefinition& definition,
                                          const ApiInputValues& inputs) {
  ApiInputValues resolved;
  for (const auto& input : definition.inputs) {
    // A value that is present counts as given even when it is an empty text. Names the definition
    // does not declare are not looked up and so drop out.
    if (auto given = inputs.find(input.name); given != inputs.end()) {
      resolved.insert_or_assign(input.name, given->second);
    } else if (input.default_value) {
      // A default is stored as text whatever the input's location: for a JSON body it is parsed
      // later, and for a body member it becomes a JSON string.
      resolved.insert_or_assign(input.name, TextValue{*input.default_value});
    } else if (input.required) {
      return fail(CoreError::validation(
          fmt::format("Missing required input '{}' for endpoint '{}'", input.name, endpoint_key)));
    }
  }
  return resolved;
}

Result<std::string> api_input_value_to_text(const ApiInputValue& value) {
  if (const auto* text = std::get_if<TextValue>(&value)) return text->text;
  if (const auto* json = std::get_if<JsonValue>(&value)) {
    // Dumping a JSON string would keep its quotes; the content alone is what a URL, header or text
    // body needs.
    if (json->value.is_string()) return json->value.get<std::string>();
    return write_json_compact(json->value);
  }
  return fail(CoreError::validation("File input values can only be used with multipart inputs"));
}

std::string encode_path_segment(std::string_view value) {
  return url::percent_encode(value, url::EncodeSet::Unreserved);
}

CoreError invalid_multipart_content_type_error(const ApiInput& input, const CoreError& client_failure) {
  return CoreError::validation(
      fmt::format("Invalid multipart content type for '{}': {}", input.name, client_failure.message));
}

Result<http::Request> build_api_request(const ApiEndpointDefinition& definition, const ApiInputValues& resolved) {
  auto value_of = [&](const ApiInput& input) -> const ApiInputValue* {
    auto found = resolved.find(input.name);
    return found == resolved.end() ? nullptr : &found->second;
  };

  // 1. URL: path placeholders, one after another.
  std::string url = definition.url;
  for (const auto& input : definition.inputs) {
    const ApiInputValue* value = input.location == InputLocation::Path ? value_of(input) : nullptr;
    // A path input without a value leaves its placeholder standing in the URL.
    if (value == nullptr) continue;
    auto text = api_input_value_to_text(*value);
    if (!text) return fail(text.error());
    if (auto checked = check_path_value(input, *text); !checked) return fail(checked.error());
    std::string placeholder = "{" + input.name + "}";
    // Tested on the template, not on the partly filled URL, so earlier replacements do not affect
    // the answer. With "{base_url}/files/{id}" the first value goes in literally, while "../admin"
    // for the second becomes "..%2Fadmin".
    bool base_address = definition.url.starts_with(placeholder);
    replace_all(url, placeholder, base_address ? *text : encode_path_segment(*text));
  }

  // 2. Method.
  std::string method_text = text::ascii_uppercase(definition.method);
  auto method = http::method_from_name(method_text);
  // The message quotes the upper-cased text: "head" is reported as 'HEAD'.
  if (!method) return fail(CoreError::validation(fmt::format("Unsupported HTTP method: '{}'", method_text)));

  // 3. The request; a URL that does not parse travels inside it and fails the send.
  http::Request request(*method, url);

  // 4. Inputs in declared order. The copies made on the way may hold passwords or
  // authorization texts: they are wiped when the build ends, however it ends.
  BodyKind body_kind = BodyKind::None;
  nlohmann::json members = nlohmann::json::object();
  std::optional<nlohmann::json> json_body;
  // Declared after the two values it refers to, so it is destroyed before them and wipes them
  // while they still exist, on early returns too.
  struct WipeCopies {
    nlohmann::json& members;
    std::optional<nlohmann::json>& json_body;
    ~WipeCopies() {
      wipe_json(members);
      if (json_body) wipe_json(*json_body);
    }
  } wipe_copies{members, json_body};
  std::optional<std::string> text_body;
  http::MultipartForm form;
  for (const auto& input : definition.inputs) {
    const ApiInputValue* value = value_of(input);
    if (value == nullptr) continue;
    switch (input.location) {
      case InputLocation::Query: {
        auto text = api_input_value_to_text(*value);
        if (!text) return fail(text.error());
        request.append_query_pair(input.name, *text);
        // The converted text is this case's own copy, so it is overwritten as soon as the pair is
        // added.
        secure_wipe(text->data(), text->size());
        break;
      }
      case InputLocation::Header: {
        auto text = api_input_value_to_text(*value);
        if (!text) return fail(text.error());
        // Headers are appended, not set, so two inputs whose names differ only in letter case both
        // go out.
        request.append_header(input.name, std::move(*text));
        break;
      }
      case InputLocation::Body: {
        if (auto claimed = claim_body(body_kind, BodyKind::Members); !claimed) return fail(claimed.error());
        if (const auto* text = std::get_if<TextValue>(value)) {
          // A text stays a string here: the text 3 becomes "3", while the JSON value 3 stays a
          // number.
          members[input.name] = text->text;
        } else if (const auto* json = std::get_if<JsonValue>(value)) {
          members[input.name] = json->value;
        } else {
          return fail(CoreError::validation(
              fmt::format("Input '{}' is a file and cannot be used as a JSON body field", input.name)));
        }
        break;
      }
      // Already placed in the URL by step 1.
      case InputLocation::Path:
        break;
      case InputLocation::JsonBody: {
        // The claim comes before the value is read, so a second body source is reported as such
        // even when its text is not valid JSON.
        if (auto claimed = claim_body(body_kind, BodyKind::Json); !claimed) return fail(claimed.error());
        if (const auto* text = std::get_if<TextValue>(value)) {
          auto parsed = parse_json_text(text->text);
          if (!parsed) {
            return fail(CoreError::validation(
                fmt::format("Input '{}' must contain valid JSON: {}", input.name, parsed.error())));
          }
          // The parsed value is kept instead of the text, so the caller's spacing and key order do
          // not reach the body.
          json_body = std::move(*parsed);
        } else if (const auto* json = std::get_if<JsonValue>(value)) {
          json_body = json->value;
        } else {
          return fail(CoreError::validation(
              fmt::format("Input '{}' is a file and cannot be used as a JSON request body", input.name)));
        }
        break;
      }
      case InputLocation::TextBody: {
        if (auto claimed = claim_body(body_kind, BodyKind::Text); !claimed) return fail(claimed.error());
        auto text = api_input_value_to_text(*value);
        if (!text) return fail(text.error());
        text_body = std::move(*text);
        break;
      }
      case InputLocation::Multipart: {
        if (auto claimed = claim_body(body_kind, BodyKind::Multipart); !claimed) return fail(claimed.error());
        if (const auto* file = std::get_if<FileValue>(value)) {
          std::optional<std::string> content_type;
          // A blank content type counts as none, so the part goes out without that header instead
          // of failing as an invalid type.
          if (file->content_type && !text::is_blank(*file->content_type)) content_type = file->content_type;
          if (auto added = form.add_bytes(input.name, file->bytes, file->file_name, std::move(content_type));
              !added) {
            return fail(invalid_multipart_content_type_error(input, added.error()));
          }
        } else {
          auto text = api_input_value_to_text(*value);
          if (!text) return fail(text.error());
          form.add_text(input.name, std::move(*text));
        }
        break;
      }
    }
  }

  // 6. The one body.
  switch (body_kind) {
    case BodyKind::None:
      break;
    case BodyKind::Members:
      request.set_json_body(members);
      break;
    case BodyKind::Json:
      // The Json and Text kinds are claimed only in cases that then fill their optional or return
      // an error, so both hold a value here.
      request.set_json_body(*json_body);
      break;
    case BodyKind::Text:
      request.set_text_body(std::move(*text_body));
      break;
    case BodyKind::Multipart:
      request.set_multipart_body(form);
      break;
  }
  return request;
}

}  // namespace fellgrove::api
