#pragma once
// The interview server's side of HTTP/1.1: gathering one request from what a connection sends,
// taking it apart, and writing replies. One request per connection, one reply, then the
// connection closes. The head (up to and including the first CR LF CR LF) and the body are each
// limited to 512 KiB, and the whole request must arrive within the read time limit; a
// connection that errs or runs out of time gets no reply. Pure functions and single-owner
// readers; safe from any thread.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace solvenar::interview {

inline constexpr std::size_t kReadPieceBytes = 4096;
inline constexpr std::size_t kRequestPartLimit = 524'288;
inline constexpr std::chrono::seconds kReadTimeLimit{3};

inline constexpr std::string_view kJsonType = "application/json; charset=utf-8";
inline constexpr std::string_view kHtmlType = "text/html; charset=utf-8";
inline constexpr std::string_view kTextType = "text/plain; charset=utf-8";

struct InterviewRequest {
  std::string method;  // first word of the request line; empty when there is none
  std::string path;    // second word, query included; "/" when there is none
  std::string body;    // UTF-8, invalid sequences replaced
  std::string source;  // the address the request came from ("192.0.2.7"); empty when not known
  bool peer_finished = false;  // the peer closed its sending side while the request was read
  bool cut_short = false;      // the head or the declared body passed the limit: input is left unread
};

// Where the head ends in `buffer`: just after the first CR LF CR LF, else its end.
std::size_t request_head_end(std::string_view buffer);
// The first "content-length" line of the head (name in any ASCII case, no space before the
// colon) read as an unsigned decimal with an optional "+"; 0 when absent, empty or malformed.
std::uint64_t declared_body_length(std::string_view head);
// Method, path and body from the bytes read: the head and at most the declared length (and at
// most 512 KiB) of body bytes after it.
InterviewRequest parse_interview_request(std::string_view buffer);

// Gathers one request from the pieces read off a connection, in the order they arrive: pieces
// of at most 4 KiB until the head is complete, the peer has finished sending or the head passed
// 512 KiB, then the declared body. Single-threaded; one reader per connection.
class RequestReader {
 public:
  // Adds one piece read; true when the request is complete.
  bool add(std::string_view piece);
  // The peer has finished sending: the request is complete with what arrived.
  void peer_finished();
  bool complete() const { return complete_; }
  // The request that arrived; call once it is complete.
  InterviewRequest request() const;

 private:
  std::string buffer_;
  std::size_t head_end_ = 0;
  std::uint64_t declared_ = 0;
  bool head_read_ = false;
  bool finished_ = false;
  bool complete_ = false;
};

// A whole reply: status line (the standard reason, "OK" for a code without one), Content-Type, Content-Length, the three CORS headers,
// "Connection: close", `extra_headers` (complete lines), a blank line and the body.
std::string http_reply(int status, std::string_view content_type, std::string_view body,
                       std::string_view extra_headers = {});
// A JSON reply.
std::string http_response(int status, std::string_view body);

// The decoded value of the first `name=value` piece of `query` ("+" is a space, "%XX" a byte,
// invalid UTF-8 replaced), or nothing when no piece has that exact name.
std::optional<std::string> query_param(std::string_view query, std::string_view name);

}  // namespace solvenar::interview
