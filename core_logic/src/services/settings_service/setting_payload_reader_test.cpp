/*
 * Checks the payload reader against hand-written envelopes, covering which object counts as the
 * payload, which of several repeated members wins, and what makes a text unreadable. A table of
 * cases runs through one loop with every attribute wanted, and a second test asks for a few
 * attributes only. Expected values are written by hand rather than taken from a parser, so the
 * table itself states the rules.
 */
#include "services/settings_service/setting_payload_reader.hpp"

#include <gtest/gtest.h>

#include <string>

namespace fellgrove {
namespace {

const std::array<std::string, 7> kNames = {"Name", "Label", "Description", "Parent", "Value", "Input", "Choices"};

using Texts = std::array<std::optional<std::string>, 6>;

// One row of the table. An empty optional in the texts or choices means the attribute is expected
// to be absent, which is not the same as an empty text or an empty list.
struct Case {
  const char* what;
  std::string text;
  bool readable;
  Texts texts;
  std::optional<std::vector<std::string>> choices;
};

// Builds an envelope of exactly the given depth: the outer object and the "it" object count as
// two, and the arrays make up the rest, so 128 needs 126 of them. The depth must be at least 3, as
// with 2 the member "x" would have no value and the text would be no JSON.
std::string nested(int depth) { return R"({"it":{"Name":"n","x":)" + std::string(depth - 2, '[') + std::string(depth - 2, ']') + "}}"; }

// Where a name is repeated, the last one decides even if its kind is wrong: "Value":"v" followed
// by "Value":3 leaves no value rather than falling back to "v".
TEST(SettingPayloadReader, ReadsWhatAFullParseOfTheEnvelopeShows) {
  const Case cases[] = {
      {"the payload under it",
       R"({"InputSource":"LocalDB","it":{"Name":"Theme","Label":"Look","Description":"d","Parent":"General/View",)"
       R"("Value":"Dark","Input":"Choice","Choices":["Dark","Light"]}})",
       true, {"Theme", "Look", "d", "General/View", "Dark", "Choice"}, std::vector<std::string>{"Dark", "Light"}},
      {"an envelope without it is its own payload", R"({"Name":"Theme","Value":"1"})", true,
       {"Theme", {}, {}, {}, "1", {}}, {}},
      {"members of the envelope do not count beside it", R"({"Label":"outer","it":{"Name":"Theme"}})", true,
       {"Theme", {}, {}, {}, {}, {}}, {}},
      {"the last of repeated it counts", R"({"it":{"Name":"first","Label":"l"},"it":{"Name":"second"}})", true,
       {"second", {}, {}, {}, {}, {}}, {}},
      {"the last of a repeated member counts", R"({"it":{"Name":"a","Name":"b","Value":"v","Value":3}})", true,
       {"b", {}, {}, {}, {}, {}}, {}},
      {"texts only", R"({"it":{"Name":null,"Label":1,"Description":true,"Parent":{"Name":"x"},"Value":["v"]}})", true,
       {}, {}},
      {"members deeper down are not the payload's", R"({"it":{"x":{"Name":"deep"},"Name":"top"}})", true,
       {"top", {}, {}, {}, {}, {}}, {}},
      {"choices keep their text items only", R"({"it":{"Choices":["a",1,null,["b"],{"c":"d"},"e"]}})", true, {},
       std::vector<std::string>{"a", "e"}},
      {"choices that are no array are none", R"({"it":{"Choices":"a"}})", true, {}, {}},
      {"the last of repeated choices counts", R"({"it":{"Choices":["a"],"Choices":["b"]}})", true, {},
       std::vector<std::string>{"b"}},
      {"an empty choices array", R"({"it":{"Choices":[]}})", true, {}, std::vector<std::string>{}},
      {"an it that is no object", R"({"it":"text"})", false, {}, {}},
      {"an it array", R"({"it":[{"Name":"x"}]})", false, {}, {}},
      {"a later it that is no object", R"({"it":{"Name":"x"},"it":1})", false, {}, {}},
      {"a top level array", R"([{"Name":"x"}])", false, {}, {}},
      {"a top level text", R"("Name")", false, {}, {}},
      {"no JSON", R"({"it":{"Name":"x"})", false, {}, {}},
      {"text after the document", R"({"it":{"Name":"x"}} x)", false, {}, {}},
      {"a NUL byte", std::string(R"({"it":{"Name":"x"}})") + std::string(1, '\0'), false, {}, {}},
      {"nesting at the limit", nested(128), true, {"n", {}, {}, {}, {}, {}}, {}},
      {"nesting past the limit", nested(129), false, {}, {}},
  };
  for (const Case& c : cases) {
    // Adds the case's description to any failure in this round, since the line number is the same
    // for all cases.
    SCOPED_TRACE(c.what);
    const auto read = read_setting_payload(c.text, kNames);
    // This must stop the test on a mismatch, because the code below reads through the optional.
    ASSERT_EQ(read.has_value(), c.readable);
    // For unreadable texts there is nothing further to compare; the texts and choices in those
    // rows are only placeholders.
    if (!read) continue;
    EXPECT_EQ(read->texts, c.texts);
    EXPECT_EQ(read->choices, c.choices);
  }
}

TEST(SettingPayloadReader, LeavesOutTheAttributesNotAskedForButStillChecksTheText) {
  const std::string text = R"({"it":{"Name":"Theme","Label":"Look","Parent":"View","Value":"Dark","Choices":["a"]}})";
  // Bits count from the right, so 0b0011001 asks for 0, 3 and 4: Name, Parent and Value. Label and
  // Choices are in the text but must come back empty.
  const auto read = read_setting_payload(text, kNames, SettingAttributeSet{0b0011001});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->texts, (Texts{"Theme", {}, {}, "View", "Dark", {}}));
  EXPECT_EQ(read->choices, std::nullopt);
  // The stray "x" follows the complete document, well after the one attribute asked for, so a
  // reader that stopped once it had the name would wrongly succeed.
  EXPECT_FALSE(read_setting_payload(text + "x", kNames, SettingAttributeSet{0b0000001}));
}

}  // namespace
}  // namespace fellgrove
