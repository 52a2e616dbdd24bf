// A command call's body reads as the general JSON reader reads it, long texts and all, and what
// the reader refuses is refused with the reader's words.

#include <gtest/gtest.h>

#include "shell/host/call_body.hpp"
#include "support/json_text.hpp"

namespace solvenar {
namespace {

// Uses the general reader as the oracle: each body goes through both parse_json and
// parse_call_body, and the two must agree on whether it reads, on the value when it does and on
// the error when it doesn't. A new case therefore needs no expected value of its own, just another
// body in the list. The bodies mix texts of hundreds or thousands of characters with short ones,
// escapes, repeated keys and broken endings.
TEST(CallBody, ReadsEveryBodyAsTheJsonReaderDoes) {
  // 22 characters of prefix, 4096 of Q and 3 at the end make 4121, none of which needs an escape
  // in JSON.
  const std::string note = "data:audio/mp4;base64," + std::string(4096, 'Q') + "+/=";
  const std::string longer(700, 'x');
  const std::string bodies[] = {
      R"({"cmd":"save","args":{"audio":")" + note + R"(","body":"short"}})",
      R"({"cmd":"save","args":{"a":")" + longer + R"(", "b" : [")" + longer + R"(", 1, {"c":")" + note + R"("}]}})",
      R"({"cmd":"save","args":{")" + longer + R"(": "key, not lifted", "d": ")" + longer + R"("}})",
      R"({"cmd":"save","args":{"e":"quote \" inside )" + longer + R"(", "f":")" + longer + R"("}})",
      R"({"cmd":"save","args":{"g":"caf\u00e9 )" + longer + R"(", "h":")" + longer + "\xc3\xa9" + R"("}})",
      R"({"cmd":"save","args":{"i":")" + longer + R"(", "i":"the last one stays"}})",
      R"({"cmd":"save","args":{"j":"\u0000 0", "k":")" + longer + R"("}})",  // looks like a placeholder
      R"({"cmd":"save","args":{"l":"\\u0000 0)" + longer + R"("}})",
      R"(  {"cmd" :"save",	"args":	{ "m" :
")" + longer + R"("  } } )",
      R"({"cmd":"save","args":{"s":")" + std::string(900, 's') + R"(","t":[")" + note + R"("],"u":")" + longer + R"("}})",
      R"({"cmd":"save","args":{"v":")" + note + R"(","w":")" + longer + R"(","v":")" + std::string(600, 'y') + R"("}})",
      R"({"cmd":"short"})",
      // refused
      R"({"cmd":"save","args":{"n":")" + longer + R"(",}})",
      R"({"cmd":"save","args":{"o":")" + longer + R"(")",
      R"({"cmd":"save","args":{"p":")" + longer + "\x01" + R"("}})",
      R"({"cmd":"save","args":{"q":")" + longer + R"("}} trailing)",
      std::string(R"({"cmd":"save","args":{"r":")") + longer + R"("}})" + std::string(1, '\0'),
      std::string(200, '[') + R"(")" + longer + R"(")" + std::string(200, ']'),
  };
  for (const auto& body : bodies) {
    const auto expected = fellgrove::json::parse_json(body);
    const auto read = parse_call_body(body);
    // Stops the test on a disagreement, since the checks below take the value or the error out of
    // both results. The message is cut to 120 characters because a body can run to thousands.
    ASSERT_EQ(read.has_value(), expected.has_value()) << body.substr(0, 120);
    if (expected) {
      EXPECT_EQ(*read, *expected) << body.substr(0, 120);
    } else {
      EXPECT_EQ(read.error(), expected.error()) << body.substr(0, 120);
    }
  }
}

}  // namespace
}  // namespace solvenar
