/*
 * Checks the payload member reader against a full JSON parse: both get the same text and names,
 * and their results must be equal, refusals included. A hand-written table covers the edges of
 * JSON grammar, UTF-8, number range and nesting, with its own verdict for each text, so a mistake
 * shared by both sides still shows. Another test pins exact member values, and the last one
 * changes readable table texts at random, so a new short readable row feeds that test too.
 */
#include "element/payload_members.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/payload_members_by_parse.hpp"

namespace fellgrove {
namespace {

using testing::payload_members_by_parse;
using testing::payload_members_by_reader;
using Kind = PayloadMember::Kind;

// Results come back in this order, and the indexes 0 to 3 in the second test rely on it, so a new
// name belongs at the end. Listing "it" checks that the envelope's own key is not taken for a
// member of the payload.
constexpr std::string_view kNames[] = {"Name", "Value", "Choices", "it", "SettingName", "SettingChoices"};

std::string printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // A plain char may be signed, and 0x80 would then compare as -128; the cast keeps bytes past
    // ASCII above 0x7F.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      out += fmt::format("\\x{:02X}", byte);
    }
  }
  return out;
}

// The envelope and the object under "it" are two levels and arrays make up the rest: nested(128)
// is 2 objects and 126 arrays. A depth below 2 would turn into a huge length for std::string.
std::string nested(int depth) {
  return R"({"it":{"Name":"n","x":)" + std::string(depth - 2, '[') + std::string(depth - 2, ']') + "}}";
}

// Gives a number of `count` digits, at least 1: digits('1', 400) is 1e399, past the largest double
// of about 1.8e308, and digits('1', 300) is 1e299, which fits.
std::string digits(char first, std::size_t count) { return first + std::string(count - 1, '0'); }

// Must stay above kCases, which copies it while these globals are initialised in order of
// definition.
const std::string kSetting =
    R"({"InputSource":"LocalDB","InputSourceLocked":true,"it":{"SettingChoices":["Light","Dark","System"],)"
    R"("SettingDescription":"Application Color Theme","SettingInputType":"Select","SettingLabel":"Theme",)"
    R"("SettingName":"Theme","SettingParent":"Appearance Settings","SettingValue":"Light"}})";

struct Case {
  const char* what;
  // A std::string rather than a const char*, since two rows hold a raw NUL byte, which would end a
  // C string early and hide what the row is about.
  std::string text;
  // For a number the value decides, not its length or exponent: 400 zeros after the point and then
  // 1e400 is 1e-401 times 1e400, so 0.1 and readable, while 1e309 is refused.
  bool readable;
};

// Every text is read as the full parse reads it; `readable` pins the verdict on its own.
const Case kCases[] = {
    {"a stored setting", kSetting, true},
    {"escapes in keys and values",
     R"({"it":{"N\u0061me":"a\"b\\c\/d\b\f\n\r\t\u00e9\u20AC\ud83d\ude00\u0000","Value":"\u0041"}})", true},
    {"an escaped it", R"({"\u0069t":{"Name":"x"}})", true},
    {"raw UTF-8", "{\"it\":{\"Name\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\"}}", true},
    {"an overlong form", "{\"it\":{\"Name\":\"\xC0\x80\"}}", false},
    {"an overlong three-byte form", "{\"it\":{\"Name\":\"\xE0\x80\x80\"}}", false},
    {"a raw surrogate", "{\"it\":{\"Name\":\"\xED\xA0\x80\"}}", false},
    {"past U+10FFFF", "{\"it\":{\"Name\":\"\xF4\x90\x80\x80\"}}", false},
    {"a lead byte that is never used", "{\"it\":{\"Name\":\"\xF5\x80\x80\x80\"}}", false},
    {"a lone continuation byte", "{\"it\":{\"Name\":\"\x80\"}}", false},
    {"a sequence cut short", "{\"it\":{\"Name\":\"\xE2\x82\"}}", false},
    {"a byte past ASCII in a key", "{\"it\":{\"N\xFF\":1}}", false},
    {"DEL in a text", "{\"it\":{\"Name\":\"\x7F\"}}", true},
    {"a control character in a text", "{\"it\":{\"Name\":\"\x01\"}}", false},
    {"a lone leading surrogate", R"({"it":{"Name":"\ud800"}})", false},
    {"a lone trailing surrogate", R"({"it":{"Name":"\udc00"}})", false},
    {"a leading surrogate before another escape", R"({"it":{"Name":"\ud800\u0041"}})", false},
    {"a short hex escape", R"({"it":{"Name":"\u12"}})", false},
    {"a hex escape of no hex", R"({"it":{"Name":"\uGGGG"}})", false},
    {"an unknown escape", R"({"it":{"Name":"\x"}})", false},
    {"a byte order mark", "\xEF\xBB\xBF{\"Name\":\"x\"}", true},
    {"half a byte order mark", "\xEF\xBB{\"Name\":\"x\"}", false},
    {"a byte order mark after white space", " \xEF\xBB\xBF{\"Name\":\"x\"}", false},
    {"numbers", R"({"it":{"a":0,"b":-0,"c":1.5e10,"d":-2.25E-3,"e":1e308,"f":1e-400,"Value":7}})", true},
    {"the largest unsigned", R"({"it":{"Value":18446744073709551615,"a":18446744073709551616}})", true},
    {"past the smallest signed", R"({"it":{"Value":-9223372036854775809}})", true},
    {"a number too large for a double", R"({"it":{"Value":1e309}})", false},
    {"a negative number too large", R"({"it":{"Value":-1e309}})", false},
    {"a long integer too large", "{\"it\":{\"Value\":" + digits('1', 400) + "}}", false},
    {"a long integer that fits", "{\"it\":{\"Value\":" + digits('1', 300) + "}}", true},
    {"a tiny fraction with a large exponent", "{\"it\":{\"Value\":0." + std::string(400, '0') + "1e400}}", true},
    {"zero with a huge exponent", R"({"it":{"Value":0.0e999999999999}})", true},
    {"one with a huge exponent", R"({"it":{"Value":1e999999999999999999999}})", false},
    {"one with a huge negative exponent", R"({"it":{"Value":1e-999999999999999999999}})", true},
    {"a leading zero", R"({"it":{"Value":01}})", false},
    {"a point without digits", R"({"it":{"Value":1.}})", false},
    {"a point first", R"({"it":{"Value":.5}})", false},
    {"a minus alone", R"({"it":{"Value":-}})", false},
    {"an exponent without digits", R"({"it":{"Value":1e+}})", false},
    {"a plus sign", R"({"it":{"Value":+1}})", false},
    {"literals", R"({"it":{"a":true,"b":false,"Value":null}})", true},
    {"a literal cut short", R"({"it":{"Value":tru}})", false},
    {"a literal in capitals", R"({"it":{"Value":True}})", false},
    {"white space everywhere", " \t\r\n{ \"it\" :\n{\t\"Name\" : \"x\" , \"Choices\" : [ \"a\" , 1 ] } }\n ", true},
    {"a vertical tab", "{\"it\":{\"Name\":\"x\"}\v}", false},
    {"a trailing comma in an object", R"({"it":{"Name":"x",}})", false},
    {"a trailing comma in an array", R"({"it":{"Choices":["a",]}})", false},
    {"a missing colon", R"({"it":{"Name" "x"}})", false},
    {"a key without quotes", R"({"it":{Name:"x"}})", false},
    {"single quotes", R"({"it":{'Name':'x'}})", false},
    {"text after the document", R"({"it":{"Name":"x"}} {})", false},
    {"an empty text", "", false},
    {"white space only", "  ", false},
    {"an unterminated text", R"({"it":{"Name":"x)", false},
    {"an unclosed object", R"({"it":{"Name":"x"})", false},
    {"a NUL byte after the document", std::string(R"({"it":{"Name":"x"}})") + std::string(1, '\0'), false},
    {"a NUL byte between tokens", std::string(R"({"it":)") + std::string(1, '\0') + R"({"Name":"x"}})", false},
    {"nesting at the limit", nested(128), true},
    {"nesting past the limit", nested(129), false},
    {"the last of repeated it counts", R"({"it":{"Name":"first","Value":"v"},"it":{"Name":"second"}})", true},
    {"a later it that is no object", R"({"it":{"Name":"x"},"it":[1]})", false},
    {"an it that is no object", R"({"it":"text"})", false},
    {"an envelope without it", R"({"Name":"Theme","Value":"1"})", true},
    {"members of the envelope do not count beside it", R"({"Name":"outer","it":{"Value":"v"}})", true},
    {"the last of a repeated member counts", R"({"it":{"Name":"a","Name":"b","Value":"v","Value":3}})", true},
    {"an it inside the payload is a member", R"({"it":{"it":"inner","Name":"x"}})", true},
    {"text items only, directly in the array",
     R"({"it":{"Choices":["a]\"b",["x"],{"k":"v","Choices":["y"]},"c\u0064",null,3]}})", true},
    {"members deeper down are not the payload's", R"({"it":{"x":{"Name":"deep"},"Value":"top"}})", true},
    {"a top-level array", R"([{"Name":"x"}])", false},
    {"a top-level text", R"("Name")", false},
};

TEST(PayloadMembers, ReadsWhatAFullParseOfTheEnvelopeShows) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const auto expected = payload_members_by_parse(c.text, kNames);
    // Holds the parse to the table's verdict; without this, a text that both sides wrongly refuse
    // would pass the comparison below as two equal empty results.
    EXPECT_EQ(expected.has_value(), c.readable);
    EXPECT_EQ(payload_members_by_reader(c.text, kNames), expected);
  }
}

TEST(PayloadMembers, TellsTextsListsAndOtherValuesApart) {
  const auto read = payload_members_by_reader(
      R"({"InputSource":"LocalDB","it":{"Name":"Th\u00e9me","Value":3,"Choices":["a",1,["b"],"c"],"x":"y"}})",
      kNames);
  ASSERT_TRUE(read);
  EXPECT_EQ((*read)[0], (PayloadMember{Kind::Text, "Th\xC3\xA9me", {}}));
  // A number yields its kind alone; the value 3 is not handed on.
  EXPECT_EQ((*read)[1], (PayloadMember{Kind::Other, "", {}}));
  // The number 1 and the nested ["b"] drop out of the list without turning it into Other, and the
  // texts keep their order.
  EXPECT_EQ((*read)[2], (PayloadMember{Kind::TextList, "", {"a", "c"}}));
  // Here "it" is the envelope's key and not a member inside the payload, so its slot stays a
  // default PayloadMember.
  EXPECT_EQ((*read)[3], PayloadMember{});
}

// Texts near valid envelopes, each one change away from the last: the reader and the full parse
// agree on every one.
TEST(PayloadMembers, AgreesWithAFullParseOnChangedTexts) {
  std::vector<std::string> seeds;
  for (const Case& c : kCases) {
    // Starting from readable texts keeps the changed ones near the border between accepted and
    // refused. The size limit leaves out the row with 400 zeros after the point.
    if (c.readable && c.text.size() < 400) seeds.push_back(c.text);
  }
  // The NUL is appended as a string with its own length, because a literal turned into a
  // std::string ends at its first NUL.
  const std::string alphabet = std::string("{}[]\":,\\/ \t\nu0123456789aAbBeEfF.+-trunlsit") +
                               std::string("\x80\xBF\xC2\xC3\xE0\xED\xEF\xBB\xF0\xF4\xFF", 11) + std::string(1, '\0');
  // The fixed seed brings a failing round back on the next run of the same build.
  std::mt19937 random(20261216);
  // Gives an index from 0 to n - 1. `n` must not be 0, or n - 1 wraps round to the largest size
  // and the index falls outside the text.
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  for (int round = 0; round < 20000; ++round) {
    std::string text = seeds[pick(seeds.size())];
    // One to three changes; an erase can empty the text, and the loop then has to stop before it
    // calls pick(0).
    for (std::size_t changes = 1 + pick(3); changes > 0 && !text.empty(); --changes) {
      const std::size_t at = pick(text.size());
      switch (pick(4)) {
        case 0: text[at] = alphabet[pick(alphabet.size())]; break;
        case 1: text.insert(at, 1, alphabet[pick(alphabet.size())]); break;
        case 2: text.erase(at, 1); break;
        // Repeats a run of 1 to 6 bytes at another place, which can double quotes, brackets or
        // commas; substr cuts the run at the end of the text.
        default: text.insert(at, text.substr(pick(text.size()), 1 + pick(6))); break;
      }
    }
    const auto expected = payload_members_by_parse(text, kNames);
    ASSERT_EQ(payload_members_by_reader(text, kNames), expected) << printable(text);
  }
}

}  // namespace
}  // namespace fellgrove
