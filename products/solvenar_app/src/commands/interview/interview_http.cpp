/*
 * Reads requests from raw bytes and writes the replies. A RequestReader collects pieces until the
 * head and the declared body are there, or the size limit or the end of input stops it; its
 * request() then parses what was collected. Positions are found in the raw bytes, and only the
 * cut-out parts are turned into valid UTF-8. Replies have one fixed set of headers and close the
 * connection.
 */
#include "commands/interview/interview_http.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "services/api_layer/http/status_reason.hpp"
#include "support/url/percent_encoding.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace solvenar::interview {
namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";

// The next whitespace-separated word of `text` from `pos` (White_Space runs separate words).
std::string_view next_word(std::string_view text, std::size_t& pos) {
  auto skip = [&](bool white) {
    while (pos < text.size()) {
      // Decoding moves `at`, and `pos` follows only when the character belongs to the run, so the
      // first character that does not is left for the next step.
      std::size_t at = pos;
      if (fellgrove::text::is_white_space(fellgrove::utf8::next(text, at)) != white) break;
      pos = at;
    }
  };
  skip(true);
  const std::size_t start = pos;
  skip(false);
  return text.substr(start, pos - start);
}

std::string_view without_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Takes digits with at most one "+" in front: "+12" gives 12, while "-1", "1 2", "+" and an empty
// text give nothing. A number too large for 64 bits also gives nothing.
std::optional<std::uint64_t> unsigned_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

// Without an empty line the whole buffer counts as head, which leaves the body empty.
std::size_t request_head_end(std::string_view buffer) {
  const std::size_t at = buffer.find(kHeadEnd);
  return at == std::string_view::npos ? buffer.size() : at + kHeadEnd.size();
}

// The first Content-Length line decides, in upper or lower case. A value that is no number counts
// as 0, the same as a missing header.
std::uint64_t declared_body_length(std::string_view head) {
  std::size_t start = 0;
  while (start < head.size()) {
    std::size_t end = head.find('\n', start);
    if (end == std::string_view::npos) end = head.size();
    const std::string_view line = without_cr(head.substr(start, end - start));
    // Behind the last line this may be one past the end, which the loop's condition handles.
    start = end + 1;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !fellgrove::text::ascii_iequals(line.substr(0, colon), "content-length")) {
      continue;
    }
    return unsigned_decimal(fellgrove::text::trim(line.substr(colon + 1))).value_or(0);
  }
  return 0;
}

InterviewRequest parse_interview_request(std::string_view buffer) {
  const std::size_t head_end = request_head_end(buffer);
  // Cut from the raw buffer before the conversion: replacing an invalid byte can change the
  // length, so `head_end` would not fit the converted text.
  const std::string head = fellgrove::utf8::lossy(buffer.substr(0, head_end));
  const std::string_view first_line = without_cr(std::string_view(head).substr(0, head.find('\n')));
  InterviewRequest request;
  std::size_t pos = 0;
  request.method = next_word(first_line, pos);
  request.path = next_word(first_line, pos);
  // GCC 12 takes the standard library's inlined copy of a one-character literal into a string
  // for an overlapping one (a false -Wrestrict of that compiler).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  if (request.path.empty()) request.path = "/";
#pragma GCC diagnostic pop
  // Limiting the declared length before it is added keeps a huge number from overflowing the sum.
  // The next line then stops at the bytes that really came and leaves out those beyond the
  // declared length.
  const std::uint64_t body_length = std::min<std::uint64_t>(declared_body_length(head), kRequestPartLimit);
  const std::size_t body_end = std::min<std::size_t>(buffer.size(), head_end + body_length);
  request.body = fellgrove::utf8::lossy(buffer.substr(head_end, body_end - head_end));
  return request;
}

bool RequestReader::add(std::string_view piece) {
  if (complete_) return true;
  // The end mark has four bytes and may be split between pieces, so the search goes back three.
  // With 10 bytes ending in "\r\n\r" and a new "\n", it starts at 7 and finds the mark there.
  const std::size_t searched = buffer_.size() < 3 ? 0 : buffer_.size() - 3;
  buffer_.append(piece);
  if (!head_read_) {
    const bool head_ends = buffer_.size() >= kHeadEnd.size() && buffer_.find(kHeadEnd, searched) != std::string::npos;
    // A head that grows past the limit without ending is treated as read, so a sender cannot make
    // the buffer grow by never ending it.
    if (!head_ends && buffer_.size() <= kRequestPartLimit) return false;
    head_read_ = true;
    head_end_ = request_head_end(buffer_);
    declared_ = declared_body_length(fellgrove::utf8::lossy(std::string_view(buffer_).substr(0, head_end_)));
  }
  // A head of 60 bytes with a declared length of 20 is complete at 80 bytes. A length above the
  // limit is waited for only up to the limit, and request() marks it as cut short.
  complete_ = buffer_.size() >= head_end_ + std::min<std::uint64_t>(declared_, kRequestPartLimit);
  return complete_;
}

// No more bytes will come, so the request is taken as it is, even with half a head or body.
void RequestReader::peer_finished() {
  finished_ = true;
  complete_ = true;
}

InterviewRequest RequestReader::request() const {
  InterviewRequest request = parse_interview_request(buffer_);
  request.peer_finished = finished_;
  // When the input ended before the head did, head_end_ was never set, so the position is worked
  // out here from what arrived.
  const std::size_t head_end = head_read_ ? head_end_ : request_head_end(buffer_);
  request.cut_short = head_end > kRequestPartLimit || declared_ > kRequestPartLimit;
  return request;
}

// Each line in `extra_headers` must end with "\r\n", because the empty line that closes the
// headers follows directly. Content-Length counts the body's bytes, and a status without a known
// reason is sent with "OK".
std::string http_reply(int status, std::string_view content_type, std::string_view body, std::string_view extra_headers) {
  return fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nAccess-Control-Allow-Origin: *\r\n"
      "Access-Control-Allow-Headers: content-type\r\nAccess-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
      "Connection: close\r\n{}\r\n{}",
      status, fellgrove::http::status_reason(static_cast<std::uint16_t>(status)).value_or("OK"), content_type,
      body.size(), extra_headers, body);
}

std::string http_response(int status, std::string_view body) { return http_reply(status, kJsonType, body); }

// The first piece with this name wins. "code=" gives an empty value, while "code" without "=" is
// passed over. The name is compared as it stands, before any decoding.
std::optional<std::string> query_param(std::string_view query, std::string_view name) {
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    start = end + 1;
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos || piece.substr(0, equals) != name) continue;
    std::string value(piece.substr(equals + 1));
    // Plus signs become spaces before the percent decoding, so an encoded plus survives: "a%2Bb+c"
    // gives "a+b c". In the other order both would end up as spaces.
    std::replace(value.begin(), value.end(), '+', ' ');
    // Decoding can produce bytes that are not valid UTF-8, such as from "%FF", so the conversion
    // has to come last.
    return fellgrove::utf8::lossy(fellgrove::url::percent_decode(value));
  }
  return std::nullopt;
}

}  // namespace solvenar::interview
