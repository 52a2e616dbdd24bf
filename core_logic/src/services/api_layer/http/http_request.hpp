#pragma once
// A prepared HTTP request: method, URL (parsed when the request is created), an ordered list of
// headers (a name may repeat) and at most one body. Problems met while it is assembled (a URL
// that does not parse, a header that cannot be carried) do not fail the assembly: the first one
// is kept and makes sending fail with its text, so builders can stay simple.
//
// Header values and the body are wiped from memory when the request is released, since they
// may carry authorization texts or passwords. A request is owned by one caller at a time.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/api_layer/http/multipart_form.hpp"
#include "support/url/url.hpp"
#include "support/core_error.hpp"

namespace fellgrove::http {

enum class Method { Get, Put, Post, Patch, Delete };

std::string_view method_name(Method method);  // "GET"
// The method for an upper-case name among the five, or none.
std::optional<Method> method_from_name(std::string_view upper_case_name);

struct Header {
  std::string name;
  std::string value;
};

class Request {
 public:
  Request(Method method, std::string_view url_text);
  Request(const Request& other) = default;
  Request(Request&& other) noexcept = default;
  Request& operator=(const Request& other);
  Request& operator=(Request&& other) noexcept;
  ~Request();

  Method method() const { return method_; }
  // The parsed URL, or the parse failure (also what sending reports).
  const Result<url::Url>& url() const { return url_; }
  const std::vector<Header>& headers() const { return headers_; }
  const std::string& body() const { return body_; }
  bool has_body() const { return has_body_; }
  // The first assembly problem, URL failures included; sending fails with it.
  std::optional<CoreError> assembly_error() const;

  // Appends "name=value" in application/x-www-form-urlencoded form after the existing query.
  void append_query_pair(std::string_view name, std::string_view value);
  void append_header(std::string name, std::string value);
  bool has_header(std::string_view name) const;  // ASCII case ignored
  // Removes every header of that name (ASCII case ignored), wiping the values.
  void remove_headers(std::string_view name);

  // Compact JSON in UTF-8 with object members in ascending byte order of their keys;
  // "Content-Type: application/json" is added unless a Content-Type header is already set.
  void set_json_body(const nlohmann::json& value);
  void set_text_body(std::string text);  // no Content-Type added
  // The form's bytes with its "multipart/form-data; boundary=..." Content-Type behind the
  // headers already appended.
  void set_multipart_body(const MultipartForm& form);
  void set_raw_body(std::string bytes);
  void clear_body();

  // For redirects that change the method (303, or 301/302 after POST).
  void set_method(Method method) { method_ = method; }
  void set_url(url::Url url) { url_ = std::move(url); }

 private:
  void wipe();

  Method method_;
  Result<url::Url> url_;
  std::vector<Header> headers_;
  std::string body_;
  bool has_body_ = false;
  std::optional<CoreError> header_error_;
};

}  // namespace fellgrove::http
