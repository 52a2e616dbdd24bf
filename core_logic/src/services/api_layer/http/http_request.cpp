/*
 * Assembles a request step by step and wipes its header values and body whenever they are replaced
 * or released. Builder calls return no status: the first header or form failure is kept in
 * header_error_, a URL failure stays inside url_, and assembly_error reports whichever applies.
 * Callers therefore need to consult it once assembly is finished.
 */
#include "services/api_layer/http/http_request.hpp"

#include "services/api_layer/http/http_fields.hpp"
#include "support/secret.hpp"
#include "support/url/percent_encoding.hpp"

namespace fellgrove::http {

std::string_view method_name(Method method) {
  switch (method) {
    case Method::Get: return "GET";
    case Method::Put: return "PUT";
    case Method::Post: return "POST";
    case Method::Patch: return "PATCH";
    case Method::Delete: return "DELETE";
  }
  return "GET";
}

std::optional<Method> method_from_name(std::string_view name) {
  if (name == "GET") return Method::Get;
  if (name == "PUT") return Method::Put;
  if (name == "POST") return Method::Post;
  if (name == "PATCH") return Method::Patch;
  if (name == "DELETE") return Method::Delete;
  return std::nullopt;
}

Request::Request(Method method, std::string_view url_text) : method_(method), url_(url::Url::parse(url_text)) {}

Request& Request::operator=(const Request& other) {
  // Self-assignment has to be skipped, because wipe() would destroy the very content about to be
  // copied.
  if (this != &other) {
    wipe();
    method_ = other.method_;
    url_ = other.url_;
    headers_ = other.headers_;
    body_ = other.body_;
    has_body_ = other.has_body_;
    header_error_ = other.header_error_;
  }
  return *this;
}

Request& Request::operator=(Request&& other) noexcept {
  if (this != &other) {
    // Wiping comes first because moving a string in may free the old buffer with its bytes still
    // readable.
    wipe();
    method_ = other.method_;
    url_ = std::move(other.url_);
    headers_ = std::move(other.headers_);
    body_ = std::move(other.body_);
    has_body_ = other.has_body_;
    header_error_ = std::move(other.header_error_);
  }
  return *this;
}

Request::~Request() { wipe(); }

void Request::wipe() {
  for (auto& header : headers_) secure_wipe(header.value);
  headers_.clear();
  secure_wipe(body_);
}

std::optional<CoreError> Request::assembly_error() const {
  // A URL failure outranks a header failure even if the header failed later or earlier. Setting a
  // valid URL clears the former, while header_error_ stays set even after the offending header is
  // removed.
  if (!url_) return url_.error();
  return header_error_;
}

void Request::append_query_pair(std::string_view name, std::string_view value) {
  // With no parsed URL there is no query to extend, so the pair is dropped; the parse failure is
  // still reported.
  if (url_) url_->append_query(url::form_urlencode_pair(name, value));
}

void Request::append_header(std::string name, std::string value) {
  if (!header_error_) {
    // The check must run before name and value are moved from below. A rejected header is still
    // stored, and later failures do not replace the first.
    if (auto checked = check_header(name, value); !checked) header_error_ = checked.error();
  }
  headers_.push_back({std::move(name), std::move(value)});
}

bool Request::has_header(std::string_view name) const {
  for (const auto& header : headers_) {
    if (iequals(header.name, name)) return true;
  }
  return false;
}

void Request::remove_headers(std::string_view name) {
  std::erase_if(headers_, [&](Header& header) {
    if (!iequals(header.name, name)) return false;
    secure_wipe(header.value);
    return true;
  });
}

// Invalid UTF-8 in a string is replaced with U+FFFD, since the library's default handler would
// throw from dump(). A second call adds no second Content-Type, as the first one is found.
void Request::set_json_body(const nlohmann::json& value) {
  secure_wipe(body_);
  // nlohmann keeps object members in a sorted map, so dump() is already in key order.
  body_ = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  has_body_ = true;
  if (!has_header("Content-Type")) append_header("Content-Type", "application/json");
}

void Request::set_text_body(std::string text) { set_raw_body(std::move(text)); }

void Request::set_multipart_body(const MultipartForm& form) {
  auto encoded = form.encode();
  if (!encoded) {
    // On failure the earlier body and headers stay as they were, and only the error marks the
    // request as unsendable.
    if (!header_error_) header_error_ = encoded.error();
    return;
  }
  set_raw_body(std::move(encoded->body));
  append_header("Content-Type", std::move(encoded->content_type));
}

void Request::set_raw_body(std::string bytes) {
  secure_wipe(body_);
  body_ = std::move(bytes);
  // Kept apart from the length of body_, so an empty string still counts as a body.
  has_body_ = true;
}

void Request::clear_body() {
  secure_wipe(body_);
  has_body_ = false;
}

}  // namespace fellgrove::http
