// The JSON pull reader: the values it reads whole, the faults and where it reports them, and
// skipping values of any depth.

#include "support/json_cursor.hpp"

#include <string>

#include <gtest/gtest.h>

namespace fellgrove::json {
namespace {

// The value read whole (with the cursor at the end of the text), or the fault's text.
std::string read(std::string_view text, std::size_t depth = 8) {
  JsonCursor cursor(text);
  auto value = cursor.value(depth);
  if (!value) return value.error().text();
  // One value read leaves the rest of the text unread, so `1 2` gets past the value and fails only
  // here, at the 2 in column 3.
  if (auto end = cursor.finish(); !end) return end.error().text();
  // The suffix tells apart kinds that print alike: `0` and `-0` both dump as 0, but only the first
  // is unsigned. A signed integer gets no suffix.
  return value->dump() + (value->is_number_float() ? " float" : value->is_number_unsigned() ? " unsigned" : "");
}

TEST(JsonCursor, ReadsValuesWhole) {
  // The integer rows stand on both sides of each 64-bit limit, where one more turns the value into
  // a float. An underflow reads as 0.0 and is no fault, unlike the overflow `1e400` in the next
  // test.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"0", "0 unsigned"},
      {"-0", "0"},
      {"18446744073709551615", "18446744073709551615 unsigned"},
      {"18446744073709551616", "1.8446744073709552e+19 float"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"-9223372036854775809", "-9.223372036854776e+18 float"},
      {"2.0", "2.0 float"},
      {"1E2", "100.0 float"},
      {"1e-400", "0.0 float"},
      {R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")", "\"a\\\"\\\\/\\b\\f\\n\\r\\t\xc3\xa9\xf0\x9f\x98\x80\""},
      {R"( { "b" : [ true , false , null ] , "a" : 1 , "a" : 2 } )", R"({"a":2,"b":[true,false,null]})"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read(text), expected) << text;
}

TEST(JsonCursor, NamesEachFaultWhereReadingStopped) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\n\n  ", "EOF while parsing a value at line 3 column 2"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"-", "invalid number at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "invalid number at line 1 column 2"},
      {"1e+", "invalid number at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"1e400", "number out of range at line 1 column 5"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulL", "expected ident at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 7"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\u12g4\"", "invalid escape at line 1 column 6"},
      {"[[[[[[[[[1]]]]]]]]]", "recursion limit exceeded at line 1 column 9"},
      {"'a'", "expected value at line 1 column 1"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read(text), expected) << text;
}

TEST(JsonCursor, SkipsValuesOfAnyDepthAndChecksThem) {
  // Unlike value(), skipping takes no depth limit, so this nesting must not exhaust the call
  // stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  JsonCursor cursor(deep);
  EXPECT_TRUE(cursor.skip_value());
  EXPECT_TRUE(cursor.finish());
  // The last text has as many closing brackets as opening ones, so a skip that only counted them
  // would accept it; the kinds must match too.
  for (std::string_view broken : {"[1,]", "{\"a\":1,}", "{\"a\"}", "[1", "{\"a\":[}]"}) {
    JsonCursor c(broken);
    EXPECT_FALSE(c.skip_value()) << broken;
  }
  JsonCursor object(R"({"a":{"b":[1,{"c":"d"}]},"e":[]} x)");
  EXPECT_TRUE(object.skip_value());
  // The object closes in column 32 and a space follows, so the x is in column 34: skipped bytes
  // must still count towards the column.
  EXPECT_EQ(object.finish().error().text(), "trailing characters at line 1 column 34");
}

}  // namespace
}  // namespace fellgrove::json
