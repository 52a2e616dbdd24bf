#pragma once
// One HTTP/1.x request as the headless host's server sees it, and the reader of its head (the
// request line and the header fields up to the blank line). The head is read and judged before
// any body byte: a request the host refuses never makes it read or hold a body.

#include <cstddef>
#include <expected>
#include <map>
#include <string>
#include <string_view>

namespace solvenar {

struct HttpRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;
  std::string query;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::size_t content_length = 0;              // as declared
  bool keep_alive = true;
  std::string body;

  // A header value, empty when absent.
  std::string header(std::string_view lower_name) const;
  // A query parameter, without percent-decoding; empty when absent.
  std::string query_param(std::string_view name) const;
};

// Reads `head`, which holds the request line and the header lines, each ended by CRLF, without the
// final blank line. Fails with the status to answer: 400 for a malformed line, a bad or repeated
// Content-Length or a folded header line, 501 for a transfer coding, 505 for a version other
// than HTTP/1.0 and HTTP/1.1.
std::expected<HttpRequest, int> parse_request_head(std::string_view head);

}  // namespace solvenar
