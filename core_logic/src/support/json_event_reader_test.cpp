// The fast reader of JSON events gives, for every text it reads, exactly the events of
// nlohmann's own reader, and gives up on every text that reader refuses; it reads the usual
// forms of a reply itself.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/json_event_log.hpp"
#include "support/json_event_reader.hpp"

namespace fellgrove::json {
namespace {

using fellgrove::testing::JsonEventLog;
using fellgrove::testing::nlohmann_json_events;

// A false `read` does not mean bad JSON: `[1e-400]` is well formed, yet the fast reader leaves it
// because the number underflows a double.
struct Case {
  std::string name;
  std::string text;
  bool read;  // read by the fast reader; otherwise left to nlohmann's
};

TEST(JsonEventReader, GivesNlohmannsEventsOrLeavesTheTextToIt) {
  // Refusals come from different places. In `[1.]` the number reader itself fails, while in `[01]`
  // it settles for the 0 and the 1 is refused afterwards, being neither a comma nor a bracket.
  // Accepted rows reach the edges too: `-0` is a signed zero, and -9223372036854775808 has the
  // magnitude 2^63, the largest that stays an integer; one further becomes a float. The pair D83D
  // DE00 joins as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  const std::vector<Case> cases = {
      {"an object of every kind of value",
       R"({"s":"text","i":-42,"u":42,"f":-0.5e-3,"t":true,"n":null,"x":false,"a":[1,[],{}],"o":{"k":"v"}})", true},
      {"white space of every kind", " \t\r\n{ \"a\" :\t[ 1 , 2 ]\n}\r\n", true},
      {"a scalar alone", "17", true},
      {"a string alone", R"("alone")", true},
      {"an empty object and array", "[{},[],{\"a\":{}}]", true},
      {"a long plain string", "\"" + std::string(1000, 'a') + "\"", true},
      {"every simple escape", R"(["\"\\\/\b\f\n\r\t"])", true},
      {"unicode escapes", R"(["\u0041\u00e9\u20AC\uD83D\uDE00\u0000"])", true},
      {"escapes between plain runs", R"(["plain text \u00e9 then more plain text\n and the end"])", true},
      {"raw UTF-8 of every length", "[\"\x41\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \xEF\xBF\xBD\x7F\"]", true},
      {"the largest and smallest integers", "[18446744073709551615,-9223372036854775808,0,-0]", true},
      {"integers past their kinds", "[18446744073709551616,-9223372036854775809]", true},
      {"numbers with fractions and exponents", "[0.0,1E5,1e+5,1e-5,-1.25E-2,123456789.987654321]", true},
      {"a number past a double", "[1e400]", false},
      {"a number below a double", "[1e-400]", false},
      {"a byte order mark", "\xEF\xBB\xBF{}", false},
      {"an empty text", "", false},
      {"white space only", "  ", false},
      {"a leading zero", "[01]", false},
      {"a lone minus", "[-]", false},
      {"a fraction without digits", "[1.]", false},
      {"an exponent without digits", "[1e]", false},
      {"a plus sign", "[+1]", false},
      {"a cut literal", "[tru]", false},
      {"a misspelt literal", "[nul1]", false},
      {"a trailing comma in an array", "[1,]", false},
      {"a trailing comma in an object", R"({"a":1,})", false},
      {"a missing colon", R"({"a" 1})", false},
      {"a key that is not a string", "{1:2}", false},
      {"a mismatched close", "[1}", false},
      {"an unclosed array", "[1", false},
      {"an unclosed string", "[\"abc", false},
      {"two values", "1 2", false},
      {"trailing text", "{} x", false},
      {"a raw control character", "[\"a\tb\"]", false},
      {"a forbidden escape", R"(["\x"])", false},
      {"a short unicode escape", R"(["\u12"])", false},
      {"a lone high surrogate", R"(["\uD800"])", false},
      {"a high surrogate before a plain escape", R"(["\uD800\n"])", false},
      {"a high surrogate before a non-low one", R"(["\uD800\u0041"])", false},
      {"a lone low surrogate", R"(["\uDC00"])", false},
      {"an overlong form", "[\"\xC0\xAF\"]", false},
      {"an encoded surrogate", "[\"\xED\xA0\x80\"]", false},
      {"past U+10FFFF", "[\"\xF4\x90\x80\x80\"]", false},
      {"a cut sequence", "[\"\xE2\x82\"]", false},
      {"a stray continuation byte", "[\"\x80\"]", false},
      {"invalid UTF-8 in a key", "{\"\xFF\":1}", false},
      {"a comment", "[1 /* two */]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JsonEventLog theirs;
    const bool they_read = nlohmann_json_events(c.text, theirs);
    // Each reader needs a log of its own, since events are added as the text is read and not held
    // back until it proves valid.
    JsonEventLog ours;
    const bool we_read = read_json_events(c.text, ours);
    EXPECT_EQ(we_read, c.read);
    // Events are compared only after a full read. A reader that gives up has often sent some
    // already: `[1,]` yields the array's start and the 1 before the bracket is refused. A caller
    // falling back to the other reader must therefore start with a fresh handler.
    if (we_read) {
      // The promise runs one way: what the fast reader accepts, nlohmann's must accept, but not
      // the reverse.
      EXPECT_TRUE(they_read);
      EXPECT_EQ(ours.lines, theirs.lines);
    }
  }
}

// A handler that refuses an event stops the reading there, as it stops nlohmann's.
TEST(JsonEventReader, StopsWhereTheHandlerRefuses) {
  // The reader is a template over the handler's own type, so this `key` is the one called, whether
  // or not the base declares it virtual.
  struct RefusesKeys : JsonEventLog {
    bool key(std::string&) { return false; }
  } handler;
  EXPECT_FALSE(read_json_events(R"({"a":1})", handler));
  // The object's start is logged before its key is offered, and nothing follows the refusal, not
  // even the object's end. The number is the size passed for an unknown count,
  // static_cast<std::size_t>(-1), which is 2^64 - 1 where std::size_t has 64 bits.
  EXPECT_EQ(handler.lines, "object 18446744073709551615\n");
}

}  // namespace
}  // namespace fellgrove::json
