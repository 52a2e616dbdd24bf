#include "commands/interview/interview_http.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include <fmt/format.h>

#include "support/encoding.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace solvenar::interview {
namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";

// The next whitespace-separated word of `text` from `pos` (White_Space runs separate words).
std::string_view next_word(std::string_view text, std::size_t& pos) {
  auto skip = [&](bool white) {
    while (pos < text.size()) {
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

// Reads at most one piece, waiting for bytes until `deadline`: the bytes read (0 when the peer
// finished sending), or -1 on an error or when the time ran out. Bytes that are already there
// are taken without waiting.
long read_piece(int fd, std::string& buffer, std::chrono::steady_clock::time_point deadline) {
  char piece[kReadPieceBytes];
  for (;;) {
    const ssize_t n = ::recv(fd, piece, sizeof piece, MSG_DONTWAIT);
    if (n >= 0) {
      buffer.append(piece, static_cast<std::size_t>(n));
      return static_cast<long>(n);
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return -1;
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno != EINTR) return -1;
    if (polled == 0) return -1;
  }
}

}  // namespace

std::size_t request_head_end(std::string_view buffer) {
  const std::size_t at = buffer.find(kHeadEnd);
  return at == std::string_view::npos ? buffer.size() : at + kHeadEnd.size();
}

std::uint64_t declared_body_length(std::string_view head) {
  std::size_t start = 0;
  while (start < head.size()) {
    std::size_t end = head.find('\n', start);
    if (end == std::string_view::npos) end = head.size();
    const std::string_view line = without_cr(head.substr(start, end - start));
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
  const std::string head = fellgrove::utf8::lossy(buffer.substr(0, head_end));
  const std::string_view first_line = without_cr(std::string_view(head).substr(0, head.find('\n')));
  InterviewRequest request;
  std::size_t pos = 0;
  request.method = next_word(first_line, pos);
  request.path = next_word(first_line, pos);
  if (request.path.empty()) request.path = "/";
  const std::uint64_t body_length = std::min<std::uint64_t>(declared_body_length(head), kRequestPartLimit);
  const std::size_t body_end = std::min<std::size_t>(buffer.size(), head_end + body_length);
  request.body = fellgrove::utf8::lossy(buffer.substr(head_end, body_end - head_end));
  return request;
}

std::optional<InterviewRequest> read_interview_request(int fd, std::chrono::milliseconds time_limit) {
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  std::string buffer;
  bool finished = false;
  for (;;) {
    const std::size_t searched = buffer.size() < 3 ? 0 : buffer.size() - 3;
    const long n = read_piece(fd, buffer, deadline);
    if (n < 0) return std::nullopt;
    if (n == 0) {
      finished = true;
      break;
    }
    if (buffer.size() >= kHeadEnd.size() && buffer.find(kHeadEnd, searched) != std::string::npos) break;
    if (buffer.size() > kRequestPartLimit) break;
  }
  const std::size_t head_end = request_head_end(buffer);
  const std::uint64_t declared =
      declared_body_length(fellgrove::utf8::lossy(std::string_view(buffer).substr(0, head_end)));
  const std::uint64_t body_length = std::min<std::uint64_t>(declared, kRequestPartLimit);
  while (!finished && buffer.size() < head_end + body_length) {
    const long n = read_piece(fd, buffer, deadline);
    if (n < 0) return std::nullopt;
    finished = n == 0;
  }
  InterviewRequest request = parse_interview_request(buffer);
  request.peer_finished = finished;
  request.cut_short = head_end > kRequestPartLimit || declared > kRequestPartLimit;
  return request;
}

std::string_view status_reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "OK";
  }
}

std::string http_reply(int status, std::string_view content_type, std::string_view body, std::string_view extra_headers) {
  return fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nAccess-Control-Allow-Origin: *\r\n"
      "Access-Control-Allow-Headers: content-type\r\nAccess-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
      "Connection: close\r\n{}\r\n{}",
      status, status_reason(status), content_type, body.size(), extra_headers, body);
}

std::string http_response(int status, std::string_view body) { return http_reply(status, kJsonType, body); }

std::optional<std::string> query_param(std::string_view query, std::string_view name) {
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view piece = query.substr(start, end - start);
    start = end + 1;
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos || piece.substr(0, equals) != name) continue;
    const std::string_view value = piece.substr(equals + 1);
    std::string bytes;
    bytes.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '+') {
        bytes += ' ';
      } else if (value[i] == '%' && i + 2 < value.size() && fellgrove::encoding::hex_digit_value(value[i + 1]) >= 0 &&
                 fellgrove::encoding::hex_digit_value(value[i + 2]) >= 0) {
        bytes += static_cast<char>(fellgrove::encoding::hex_digit_value(value[i + 1]) * 16 +
                                   fellgrove::encoding::hex_digit_value(value[i + 2]));
        i += 2;
      } else {
        bytes += value[i];
      }
    }
    return fellgrove::utf8::lossy(bytes);
  }
  return std::nullopt;
}

}  // namespace solvenar::interview
