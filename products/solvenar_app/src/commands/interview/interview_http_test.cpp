/*
 * Table-driven tests that pin down how request bytes are taken apart, how replies are laid out and
 * how query values are decoded. They call the parsing and reply functions directly on strings, so
 * no socket or room is involved. Most tests walk an array of cases and stream the input into the
 * failure message, which shows the row that broke. The odd rows matter most, since malformed input
 * is expected to give a fixed result and not an error.
 */
#include "commands/interview/interview_http.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace solvenar::interview {
namespace {

TEST(InterviewRequestReading, TheFirstContentLengthLineDecidesInAnyLetterCase) {
  struct Case {
    std::string head;
    std::uint64_t length;
  };
  // The first matching line settles the length even when its value is unusable: "5x" gives 0 and
  // the 7 after it is not consulted. Tabs and spaces around the value are dropped and one "+" is
  // allowed, so "\t+12 " reads as 12. A number too large for 64 bits gives 0, not a clamped value.
  const Case cases[] = {
      {"POST /signal HTTP/1.1\r\nContent-Length: 5\r\n\r\n", 5},
      {"POST /signal HTTP/1.1\r\ncontent-length: 5\r\n\r\n", 5},
      {"POST /signal HTTP/1.1\r\nCONTENT-LENGTH:\t+12 \r\n\r\n", 12},
      {"POST /signal HTTP/1.1\r\nContent-Length : 5\r\n\r\n", 0},  // a space before the colon
      {"POST /signal HTTP/1.1\r\nContent-Length: \r\n\r\n", 0},
      {"POST /signal HTTP/1.1\r\nContent-Length: 5x\r\nContent-Length: 7\r\n\r\n", 0},  // later lines ignored
      {"POST /signal HTTP/1.1\r\nContent-Length: ++5\r\n\r\n", 0},
      {"POST /signal HTTP/1.1\r\nContent-Length: -5\r\n\r\n", 0},
      {"POST /signal HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 0},
      {"POST /signal HTTP/1.1\r\nHost: a\r\n\r\n", 0},
      {"POST /signal HTTP/1.1\nContent-Length: 3\n\n", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(declared_body_length(c.head), c.length) << c.head;
}

TEST(InterviewRequestReading, TheRequestLineGivesMethodAndPathAndTheBodyStopsAtItsDeclaredLength) {
  struct Case {
    std::string bytes;
    std::string method, path, body;
  };
  // The body is the shorter of what was declared and what arrived: 3 declared of "abcdef" gives
  // "abc", and 10 declared with 3 present gives "abc" too. In the last row each of the two invalid
  // bytes becomes its own replacement character.
  const Case cases[] = {
      {"GET /health HTTP/1.1\r\nHost: x\r\n\r\n", "GET", "/health", ""},
      {"GET    /poll?peer=host   HTTP/1.1 extra\r\n\r\n", "GET", "/poll?peer=host", ""},
      {"POST /signal HTTP/1.1\r\nContent-Length: 3\r\n\r\nabcdef", "POST", "/signal", "abc"},
      {"POST /signal HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc", "POST", "/signal", "abc"},
      {"POST /signal HTTP/1.1\r\n\r\nabc", "POST", "/signal", ""},
      {"GET", "GET", "/", ""},  // no CR LF CR LF: the whole buffer is the head
      {"", "", "/", ""},
      {"POST /signal\r\ncontent-length: 2\r\n\r\n\xff\xfe", "POST", "/signal", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    const InterviewRequest request = parse_interview_request(c.bytes);
    EXPECT_EQ(request.method, c.method) << c.bytes;
    EXPECT_EQ(request.path, c.path) << c.bytes;
    EXPECT_EQ(request.body, c.body) << c.bytes;
  }
}

TEST(InterviewRequestReading, ABodyIsCutAt512KiBWhateverItsDeclaredLength) {
  const std::string head = "POST /signal HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n";
  // Both the declared 1,000,000 bytes and the 600,000 present exceed 524,288, so the limit alone
  // can explain the resulting size.
  const InterviewRequest request = parse_interview_request(head + std::string(600'000, 'a'));
  EXPECT_EQ(request.body.size(), kRequestPartLimit);
}

TEST(InterviewReplies, EveryReplyHasTheFixedHeadersInOrder) {
  // The comparison covers the whole reply, so a change in header order or spelling fails here.
  // Content-Length is 11 because {"ok":true} is 11 bytes.
  EXPECT_EQ(http_response(200, R"({"ok":true})"),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 11\r\n"
            "Access-Control-Allow-Origin: *\r\nAccess-Control-Allow-Headers: content-type\r\n"
            "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\nConnection: close\r\n\r\n{\"ok\":true}");
  // 299 has no standard reason phrase and stands for the codes that fall back to "OK".
  const std::pair<int, std::string_view> reasons[] = {{200, "OK"},        {204, "No Content"}, {400, "Bad Request"},
                                                      {403, "Forbidden"}, {404, "Not Found"},  {500, "Internal Server Error"},
                                                      {503, "Service Unavailable"}, {299, "OK"}};
  for (auto [status, reason] : reasons) {
    const std::string reply = http_response(status, "");
    EXPECT_EQ(reply.substr(0, reply.find("\r\n")), "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason));
  }
}

TEST(InterviewQueryParameters, TheFirstExactNameGivesItsDecodedValue) {
  struct Case {
    std::string query, name;
    std::optional<std::string> value;
  };
  // Escapes that are not two hex digits stay as typed, so "12%4" comes back unchanged. A piece is
  // split at its first "=", which is why "a=b" survives as a value. An empty value is still a
  // value, unlike a missing name.
  const Case cases[] = {
      {"peer=gu%65st&code=1", "peer", "guest"},
      {"code=a+b", "code", "a b"},
      {"code=%zz", "code", "%zz"},
      {"code=12%4", "code", "12%4"},
      {"code=%4A%4a", "code", "JJ"},
      {"code=1&code=2", "code", "1"},
      {"code&code=3", "code", "3"},  // a piece without "=" is skipped
      {"Code=1", "code", std::nullopt},
      {"co%64e=1", "code", std::nullopt},  // names are not decoded
      {"", "code", std::nullopt},
      {"code=", "code", ""},
      {"code=%ff", "code", "\xEF\xBF\xBD"},
      {"code=a=b", "code", "a=b"},
  };
  for (const Case& c : cases) EXPECT_EQ(query_param(c.query, c.name), c.value) << c.query;
}

}  // namespace
}  // namespace solvenar::interview
