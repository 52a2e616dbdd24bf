/*
 * Checks the JSON writers, the two parsers and the memory estimate against exact output texts,
 * error texts and numeric bounds. The writers' cases compare whole strings, so member order and
 * escaping are both pinned. The parser cases pin which refusal wins when a text earns several. The
 * estimate's cases tie together the bound per byte, the early stop, and the sum another reader
 * gets by feeding its events to DecodedCost. Large inputs come from array_of, because cost
 * refusals only arise once a text outgrows the fixed allowance.
 */
#include "support/json_text.hpp"

#include <gtest/gtest.h>

#include "support/json_event_reader.hpp"
#include "support/utf8.hpp"

namespace fellgrove::json {
namespace {

TEST(CanonicalJson, WritesMembersInByteOrderCompactlyWithRawUtf8) {
  nlohmann::json v = nlohmann::json::object();
  v["z"] = 1;
  v["\xC3\xA9t\xC3\xA9"] = "caf\xC3\xA9 \xE2\x82\xAC";  // "été": "café €", sorts after every ASCII name
  v["B"] = nlohmann::json::array({true, nullptr});
  v["a"] = nlohmann::json::object({{"y", 2}, {"x", "q\"b\\s\n\t\x01"}});
  EXPECT_EQ(canonical_json(v),
            "{\"B\":[true,null],\"a\":{\"x\":\"q\\\"b\\\\s\\n\\t\\u0001\",\"y\":2},\"z\":1,"
            "\"\xC3\xA9t\xC3\xA9\":\"caf\xC3\xA9 \xE2\x82\xAC\"}");
}

TEST(CanonicalJson, ReplacesInvalidUtf8InsteadOfFailing) {
  // The literal is split because "b" is a hex digit and would otherwise be taken into the \xFF
  // escape.
  nlohmann::json v = std::string("a\xFF" "b");
  EXPECT_EQ(canonical_json(v), "\"a\xEF\xBF\xBD" "b\"");
}

TEST(RecordJson, KeepsTheDeclaredFieldOrder) {
  nlohmann::ordered_json r = nlohmann::ordered_json::object();
  r["setting_name"] = "Theme";
  r["label"] = "Th\xC3\xA8me";
  r["choices"] = nlohmann::ordered_json::array({"dark", "light"});
  // canonical_json would put choices first, then label and setting_name; here insertion order must
  // survive.
  EXPECT_EQ(record_json(r), "{\"setting_name\":\"Theme\",\"label\":\"Th\xC3\xA8me\",\"choices\":[\"dark\",\"light\"]}");
}

TEST(ParseJson, ReadsValidTextAndReportsErrorsWithoutThePrefix) {
  auto ok = parse_json(R"({"b":[1,2],"a":"x"})");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(canonical_json(*ok), R"({"a":"x","b":[1,2]})");

  auto bad = parse_json("{\"a\":}");
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().starts_with("parse error at line 1, column 6")) << bad.error();
}

TEST(ParseJson, ReadsTheWholeTextSoANulByteIsAnError) {
  using namespace std::string_literals;
  // The s suffix keeps each literal's full length; built from a plain char pointer, the strings
  // would end at their first NUL.
  for (const std::string& text : {"{\"a\":1}\0"s, "{\"a\":1}\0{\"b\":2}"s, "\0"s, "[1,\0 2]"s, "\"a\0b\""s}) {
    auto parsed = parse_json(text);
    // The streamed text is evaluated only when the assertion fails, which is when parsed does hold
    // a value to dereference.
    ASSERT_FALSE(parsed.has_value()) << canonical_json(*parsed);
    EXPECT_TRUE(parsed.error().starts_with("syntax error: a NUL byte at offset ")) << parsed.error();
  }
  EXPECT_FALSE(parse_json("{\"a\":1} x").has_value());
  // An escaped NUL is valid, since the scan looks for the raw byte only, and white space may
  // follow the value.
  EXPECT_TRUE(parse_json("{\"a\":\"\\u0000\"} \n").has_value());
}

TEST(ParseJson, RefusesNestingBeyondTheLimitButNotBracketsInStrings) {
  std::string deep(129, '[');
  deep += std::string(129, ']');
  auto refused = parse_json(deep);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "nesting deeper than 128 levels");

  std::string fits(128, '[');
  fits += std::string(128, ']');
  EXPECT_TRUE(parse_json(fits).has_value());
  // The real depth here is 1: the 300 brackets sit inside a string, and the escaped quote after
  // them must not end it.
  EXPECT_TRUE(parse_json("[\"" + std::string(300, '[') + "\\\"\"]").has_value());
}

TEST(ParseJson, ErrorTextsAreValidUtf8WhateverTheTextHeld) {
  for (std::string text : {"\xFF", "[1,\xFE]", "{\"a\":tru\xC3}", "\"\xE2\x82\""}) {
    auto parsed = parse_json(text);
    ASSERT_FALSE(parsed.has_value()) << text;
    EXPECT_TRUE(utf8::is_valid(parsed.error())) << parsed.error();
  }
}

// `count` copies of `item` in one array.
std::string array_of(std::string_view item, std::size_t count) {
  std::string text = "[";
  // Exact for a count of at least one: the items, count - 1 commas and two brackets make count *
  // (size + 1) + 1 bytes.
  text.reserve(count * (item.size() + 1) + 1);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += item;
  }
  return text + "]";
}

TEST(ParseOutsideJson, TextsWhoseValuesWouldCostFarMoreThanTheirSizeAreRefused) {
  struct Case {
    std::string_view item;
    bool refused;
  };
  // About 6 MiB each: beyond the fixed allowance, so only the cost per byte decides.
  const Case cases[] = {
      {"{}", true},
      {"[]", true},
      {"\"\"", true},
      {"1", false},
      {R"({"id":12,"title":"Week one","done":false})", false},
      {R"(["a long enough text to leave the string",3.5,null])", false},
  };
  for (const auto& c : cases) {
    // With "{}" this gives 2,097,152 items at 96 bytes each, about 201 million against a budget of
    // about 117 million, so it is refused. "1" gives 3,145,728 items at 32 each, about 101
    // million, and passes.
    const std::string text = array_of(c.item, (6u << 20) / (c.item.size() + 1));
    auto parsed = parse_outside_json(text);
    EXPECT_EQ(!parsed.has_value(), c.refused) << c.item;
    if (c.refused) {
      EXPECT_EQ(parsed.error(), json_cost_error(text.size())) << c.item;
    }
  }
  // Small texts of any shape pass within the fixed allowance, and other errors keep their texts.
  EXPECT_TRUE(parse_outside_json(array_of("{}", 1000)).has_value());
  // At 200 bytes the text is too small for the scan before reading; the builder itself stops at
  // the 129th bracket, ahead of the missing closing brackets.
  EXPECT_EQ(parse_outside_json(std::string(200, '[')).error(), "nesting deeper than 128 levels");
  EXPECT_TRUE(parse_outside_json("{\"a\":}").error().starts_with("parse error at line 1, column 6"));
}

TEST(ParseOutsideJson, GivesTheFirstRefusalOfNulNestingCostThenTheReadersOwnWhereverEachStands) {
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  const std::string costly = array_of("{}", (6u << 20) / 3);
  struct Case {
    std::string item;
    std::string text;
    std::string error;
  };
  // Each text breaks two rules or puts the fault late, so a changed order of checks shows up as a
  // different error. In "[1,," the reader fails before it meets the deep part, and only the scan
  // after the failed reading finds the nesting. The cost error counts the whole text: costly plus
  // the four bytes around it.
  const Case cases[] = {
      {"a NUL after deep nesting", deep + std::string(1, '\0'), nul_byte_error(deep.size())},
      {"deep nesting after a syntax error", "[1,," + deep, "nesting deeper than 128 levels"},
      {"deep nesting after too many values", "[" + costly + "," + deep + "]", "nesting deeper than 128 levels"},
      {"a syntax error after too many values", "[" + costly + ",,]", json_cost_error(costly.size() + 4)},
      {"deep nesting alone", "[" + deep + "]", "nesting deeper than 128 levels"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_outside_json(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.item;
    EXPECT_EQ(parsed.error(), c.error) << c.item;
  }
  EXPECT_TRUE(parse_outside_json("[1,,2]").error().starts_with("parse error at line 1, column 4")) << "a syntax error";
  EXPECT_TRUE(parse_outside_json(std::string(128, '[') + std::string(128, ']')).has_value()) << "nesting at the limit";
}

// A text is read without a counting pass first when its values cannot pass the budget: no byte of
// any shape adds more than 32 to the estimate (an empty object in an array: "{},"), beyond a
// little for the outermost values.
TEST(JsonDecodedCost, NoShapeCostsMoreThanThirtyTwoPerByte) {
  const std::string_view items[] = {"{}", "[]", "\"\"", "0", "[{}]", "{\"\":{}}", "{\"\":\"\"}", "[[[]]]", "true"};
  for (std::string_view item : items) {
    for (std::size_t count : {1u, 7u, 100000u}) {
      // The extra 1024 is needed: "[{}]" costs 64 for the outer array and 96 for the object, 160
      // in all, while 32 times its 4 bytes is only 128.
      const std::string text = array_of(item, count);
      EXPECT_LE(json_decoded_cost(text, SIZE_MAX), 32 * text.size() + 1024) << item << " x" << count;
    }
  }
  // Unlike the wide arrays above, this text has no commas: each level costs 64 for its two
  // brackets, so the 8192 total exactly meets 32 per byte.
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  EXPECT_LE(json_decoded_cost(deep, SIZE_MAX), 32 * deep.size() + 1024);
}

TEST(JsonDecodedCost, StopsCountingOnceTheLimitIsPassed) {
  const std::string text = array_of("{}", 100000);
  const std::size_t whole = json_decoded_cost(text, SIZE_MAX);
  EXPECT_GT(whole, 100000u * 64);
  // The outer array costs 64 and each object 96, so nine objects reach 928 and the tenth stops the
  // pass at 1024. The upper bound below would fail if counting went on.
  const std::size_t stopped = json_decoded_cost(text, 1000);
  EXPECT_GT(stopped, 1000u);
  EXPECT_LT(stopped, 2000u);
}

// The estimate that a reader adds up from its own events, as the direct reading of a record
// does, is the counting pass's, for texts of every shape.
TEST(JsonDecodedCost, AddedUpFromAnotherReadersEventsIsTheSame) {
  // Takes the reader's events by plain member functions and passes them on. The limit of SIZE_MAX
  // keeps every call returning true for these texts, so the reading is not cut short.
  struct Tally {
    DecodedCost cost{SIZE_MAX};
    bool null() { return cost.scalar(); }
    bool boolean(bool) { return cost.scalar(); }
    bool number_integer(std::int64_t) { return cost.scalar(); }
    bool number_unsigned(std::uint64_t) { return cost.scalar(); }
    bool number_float(double, const std::string&) { return cost.scalar(); }
    bool string(std::string& text) { return cost.string(text.size()); }
    bool start_object(std::size_t) { return cost.open(false); }
    bool key(std::string& name) { return cost.key(name.size()); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return cost.open(true); }
    bool end_array() { return close(); }
    // Closing adds no cost, but it must reach DecodedCost: the innermost open container decides
    // whether the next value is charged an array slot.
    bool close() {
      cost.close();
      return true;
    }
  };
  // The long strings matter because text over 15 bytes adds a heap block: the 50-byte string costs
  // 32 for its slot, 48 as a string and 64 for its text, 144 in all.
  const std::string texts[] = {
      "0", "\"a string longer than the fifteen bytes kept inline\"", array_of("{}", 1000),
      R"({"a":[1,2.5,true,null,{"b":"c","a long member name past fifteen":[[],{}]}],"d":{"e":"\u00e9"}})",
      array_of(R"({"k":"v","n":[1]})", 50)};
  for (const auto& text : texts) {
    Tally tally;
    ASSERT_TRUE(read_json_events(text, tally)) << text;
    EXPECT_EQ(tally.cost.cost(), json_decoded_cost(text, SIZE_MAX)) << text;
  }
}

TEST(JsonDecodedCost, TellsOnceTheLimitIsPassed) {
  // The running sum is 64 after the array opens and 96 after the scalar, still within 100; the
  // string then adds 32 + 48 + 224 and takes it to 400.
  DecodedCost cost(100);
  EXPECT_TRUE(cost.open(true));
  EXPECT_TRUE(cost.scalar());
  EXPECT_FALSE(cost.string(200));
  EXPECT_GT(cost.cost(), 100u);
}

}  // namespace
}  // namespace fellgrove::json
