/*
 * Turns the text of a request head into an HttpRequest, or into the status code to answer with.
 * The request line is cut off first, then the header lines are consumed one CRLF at a time, and
 * each piece passes a character check before it is stored. Field names are stored in lower case,
 * which the later header lookups rely on. The body is left to the caller, who learns its declared
 * length from the result.
 */
#include "shell/host/http_request.hpp"

#include <charconv>

#include "support/text.hpp"

namespace solvenar {
namespace {

// RFC 9110 token characters (methods and field names).
bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!is_token_char(c)) return false;
  }
  return true;
}

// A request target in origin form: "/" and then visible ASCII only.
bool is_origin_target(std::string_view s) {
  if (s.empty() || s.front() != '/') return false;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) return false;
  }
  return true;
}

// Field values: visible characters, blanks and bytes above ASCII; no other control character.
bool is_field_value(std::string_view s) {
  for (char c : s) {
    // Plain char may be signed: without the cast, bytes above ASCII would compare as negative and
    // be refused as control characters.
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7F) return false;
  }
  return true;
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

// The map is searched as given, so a name with capitals finds nothing. An absent field and an
// empty one look the same.
std::string HttpRequest::header(std::string_view lower_name) const {
  auto it = headers.find(std::string(lower_name));
  return it == headers.end() ? std::string() : it->second;
}

// Walks the pairs from the left and returns the first match. In "a=1&ipc=x=y", asking for ipc
// skips "a=1" and gives "x=y", since only the first '=' splits a pair.
std::string HttpRequest::query_param(std::string_view name) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    auto eq = pair.find('=');
    // A bare name has no '='; eq + 1 would then wrap to 0 and return the name as its own value.
    if (pair.substr(0, eq) == name) return eq == std::string_view::npos ? std::string() : std::string(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return {};
}

std::expected<HttpRequest, int> parse_request_head(std::string_view head) {
  constexpr int kBad = 400;
  auto line_end = head.find("\r\n");
  if (line_end == std::string_view::npos) return std::unexpected(kBad);
  const std::string_view request_line = head.substr(0, line_end);
  head.remove_prefix(line_end + 2);

  const auto sp1 = request_line.find(' ');
  if (sp1 == std::string_view::npos) return std::unexpected(kBad);
  const auto sp2 = request_line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos) return std::unexpected(kBad);
  const std::string_view method = request_line.substr(0, sp1);
  const std::string_view target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
  // Any further space lands in the version: "GET /a b HTTP/1.1" leaves "b HTTP/1.1", which is
  // answered with 400.
  const std::string_view version = request_line.substr(sp2 + 1);
  if (!is_token(method) || !is_origin_target(target)) return std::unexpected(kBad);
  if (!version.starts_with("HTTP/")) return std::unexpected(kBad);
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::unexpected(505);

  HttpRequest req;
  req.method = std::string(method);
  req.target = std::string(target);
  const auto q = target.find('?');
  req.path = std::string(target.substr(0, q));
  if (q != std::string_view::npos) req.query = std::string(target.substr(q + 1));

  bool has_length = false;
  while (!head.empty()) {
    const auto end = head.find("\r\n");
    if (end == std::string_view::npos) return std::unexpected(kBad);
    const std::string_view line = head.substr(0, end);
    head.remove_prefix(end + 2);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return std::unexpected(kBad);
    const std::string_view name = line.substr(0, colon);  // a blank before the colon or a fold fails here
    const std::string_view value = trim_blanks(line.substr(colon + 1));
    if (!is_token(name) || !is_field_value(value)) return std::unexpected(kBad);
    std::string lower = fellgrove::text::ascii_lowercase(name);
    // A body's end is known only from Content-Length here, so a transfer coding cannot be framed.
    if (lower == "transfer-encoding") return std::unexpected(501);
    if (lower == "content-length") {
      std::size_t length = 0;
      const auto [p, err] = std::from_chars(value.data(), value.data() + value.size(), length);
      // from_chars stops at the first non-digit, so "12a" or "12, 12" leaves p short of the end; a
      // number too large for size_t sets err.
      if (value.empty() || err != std::errc() || p != value.data() + value.size()) return std::unexpected(kBad);
      if (has_length && length != req.content_length) return std::unexpected(kBad);
      has_length = true;
      req.content_length = length;
    }
    // On a repeated name try_emplace keeps the first value, and the code below decides what to do
    // with the second.
    auto [it, fresh] = req.headers.try_emplace(std::move(lower), value);
    if (!fresh) {
      // Repeated fields are one comma-separated list; Host must be one.
      if (it->first == "host") return std::unexpected(kBad);
      // Two Accept lines "a" and "b" become "a, b". Repeated lengths were found equal above, so
      // the first text stays.
      if (it->first != "content-length") it->second.append(", ").append(value);
    }
  }

  const std::string connection = fellgrove::text::ascii_lowercase(req.header("connection"));
  req.keep_alive = version == "HTTP/1.1" ? connection.find("close") == std::string::npos
                                         : connection.find("keep-alive") != std::string::npos;
  return req;
}

}  // namespace solvenar
