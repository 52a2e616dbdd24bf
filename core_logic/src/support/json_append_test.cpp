/*
 * Compares the exact bytes that append_json_string writes for plain, escaped, non-ASCII and broken
 * text.
 */
#include "support/json_append.hpp"

#include <gtest/gtest.h>

#include <string>

namespace fellgrove::json {
namespace {

TEST(AppendJsonString, EscapesWhatJsonRequiresAndRepairsInvalidUtf8WhereverItStands) {
  struct Case {
    std::string text;
    std::string written;
  };
  // ED A0 80 would encode a surrogate, which UTF-8 forbids, so its three bytes become three
  // replacement characters. Some literals are split because a following b would be read as part of
  // the hex escape.
  const Case cases[] = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"q\"b\\s\n\t\x01", "\"q\\\"b\\\\s\\n\\t\\u0001\""},
      {"caf\xC3\xA9 \xE2\x82\xAC\n", "\"caf\xC3\xA9 \xE2\x82\xAC\\n\""},
      {"\xFF", "\"\xEF\xBF\xBD\""},
      {"a\"\xFF" "b\n", "\"a\\\"\xEF\xBF\xBD" "b\\n\""},
      {"\xC3\xA9\"\xC3", "\"\xC3\xA9\\\"\xEF\xBF\xBD\""},  // valid at first, cut short at the end
      {"\xED\xA0\x80\t", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\\t\""},
  };
  for (const auto& c : cases) {
    // The bracket proves that text already in out is kept.
    std::string out = "[";
    append_json_string(out, c.text);
    EXPECT_EQ(out, "[" + c.written) << c.text;
  }
}

}  // namespace
}  // namespace fellgrove::json
