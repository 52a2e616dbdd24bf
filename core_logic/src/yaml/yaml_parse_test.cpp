#include "yaml/yaml_parse.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "yaml/yaml_json.hpp"
#include "yaml/yaml_unindented_block_scalar.hpp"

namespace fellgrove::yaml {
namespace {

YamlDocument parse_ok(std::string_view text) {
  auto doc = parse_yaml(text);
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().text());
  if (!doc) return YamlDocument();
  return std::move(*doc);
}

const YamlNode& value_of(const YamlDocument& doc, std::string_view key) {
  const YamlNode* n = doc.root().find(key);
  EXPECT_NE(n, nullptr) << key;
  static const YamlNode missing;
  return n ? *n : missing;
}

struct TypingCase {
  std::string yaml_value;
  ScalarType type;
  std::string json;  // the JSON form, compact
};

TEST(YamlCoreSchema, PlainScalarsAreTypedByTheCoreSchemaOnly) {
  const TypingCase cases[] = {
      {"yes", ScalarType::Text, "\"yes\""},
      {"No", ScalarType::Text, "\"No\""},
      {"on", ScalarType::Text, "\"on\""},
      {"true", ScalarType::Bool, "true"},
      {"True", ScalarType::Bool, "true"},
      {"FALSE", ScalarType::Bool, "false"},
      {"tRue", ScalarType::Text, "\"tRue\""},
      {"~", ScalarType::Null, "null"},
      {"", ScalarType::Null, "null"},
      {"Null", ScalarType::Null, "null"},
      {"None", ScalarType::Text, "\"None\""},
      {"42", ScalarType::Int, "42"},
      {"-17", ScalarType::Int, "-17"},
      {"+5", ScalarType::Int, "5"},
      {"0o17", ScalarType::Int, "15"},
      {"0x1F", ScalarType::Int, "31"},
      {"0b101", ScalarType::Text, "\"0b101\""},
      {"9223372036854775807", ScalarType::Int, "9223372036854775807"},
      {"-9223372036854775808", ScalarType::Int, "-9223372036854775808"},
      {"18446744073709551615", ScalarType::Int, "18446744073709551615"},
      {"1.5", ScalarType::Float, "1.5"},
      {"-.5", ScalarType::Float, "-0.5"},
      {"1e3", ScalarType::Float, "1000.0"},
      {"2.", ScalarType::Float, "2.0"},
      {".inf", ScalarType::Float, "null"},
      {"-.Inf", ScalarType::Float, "null"},
      {".NaN", ScalarType::Float, "null"},
      {"1_000", ScalarType::Text, "\"1_000\""},
      {"12:30", ScalarType::Text, "\"12:30\""},
      {"'true'", ScalarType::Text, "\"true\""},
      {"\"12\"", ScalarType::Text, "\"12\""},
      {"''", ScalarType::Text, "\"\""},
      {"!!str 12", ScalarType::Text, "\"12\""},
      {"!!int \"12\"", ScalarType::Int, "12"},
      {"!!float 3", ScalarType::Float, "3.0"},
      {"! 12", ScalarType::Text, "\"12\""},
  };
  for (const auto& c : cases) {
    auto doc = parse_ok("v: " + c.yaml_value + "\n");
    const YamlNode& v = value_of(doc, "v");
    EXPECT_EQ(v.kind, NodeKind::Scalar) << c.yaml_value;
    EXPECT_EQ(v.scalar_type, c.type) << c.yaml_value;
    EXPECT_EQ(yaml_to_json(v).dump(), c.json) << c.yaml_value;
  }
}

TEST(YamlCoreSchema, TypedAccessorsAnswerOnlyForTheirOwnType) {
  auto doc = parse_ok("i: 7\nf: 7.0\nt: '7'\nb: false\nn: null\n");
  EXPECT_EQ(value_of(doc, "i").as_int(), 7);
  EXPECT_FALSE(value_of(doc, "i").as_float());
  EXPECT_EQ(value_of(doc, "f").as_float(), 7.0);
  EXPECT_FALSE(value_of(doc, "f").as_int());
  EXPECT_EQ(value_of(doc, "t").as_text(), "7");
  EXPECT_FALSE(value_of(doc, "t").as_int());
  EXPECT_EQ(value_of(doc, "b").as_bool(), false);
  EXPECT_TRUE(value_of(doc, "n").is_null());
  EXPECT_FALSE(value_of(doc, "n").as_text());
}

TEST(YamlToJson, FollowsTheConversionTable) {
  auto doc = parse_ok(
      "empty:\n"
      "none: None\n"
      "quoted_list: \"[]\"\n"
      "list: [1, two, 3.5, .inf, ~]\n"
      "tagged: !custom value\n"
      "tagged_map: !thing {a: 1}\n"
      "nested: {z: 1, a: {y: true, b: [x]}}\n"
      "repeat: {k: first, k: last}\n"
      "keys: {1: int key, true: bool key, ~: null key, text: kept}\n");
  const nlohmann::json j = yaml_to_json(doc.root());
  EXPECT_EQ(j.dump(),
            "{\"empty\":null,\"keys\":{\"text\":\"kept\"},\"list\":[1,\"two\",3.5,null,null],"
            "\"nested\":{\"a\":{\"b\":[\"x\"],\"y\":true},\"z\":1},\"none\":\"None\",\"quoted_list\":\"[]\","
            "\"repeat\":{\"k\":\"last\"},\"tagged\":null,\"tagged_map\":null}");
}

TEST(YamlTree, KeepsMarksStylesTagsAndDuplicateEntriesInDocumentOrder) {
  auto doc = parse_ok("a: 1\nb: 'two'\nc: |\n  block\nd: >-\n  folded\n  text\na: !local 3\n");
  const YamlNode& root = doc.root();
  ASSERT_EQ(root.kind, NodeKind::Mapping);
  ASSERT_EQ(root.entries.size(), 5u);
  EXPECT_EQ(root.entries[0].key.text, "a");
  EXPECT_EQ(root.entries[4].key.text, "a");
  EXPECT_EQ(root.entries[0].key.start.line, 1u);
  EXPECT_EQ(root.entries[0].key.start.column, 1u);
  EXPECT_EQ(root.entries[0].value.start.column, 4u);
  EXPECT_EQ(root.entries[4].key.start.line, 8u);
  EXPECT_EQ(root.entries[1].value.style, ScalarStyle::SingleQuoted);
  EXPECT_EQ(root.entries[2].value.style, ScalarStyle::Literal);
  EXPECT_EQ(root.entries[2].value.text, "block\n");
  EXPECT_EQ(root.entries[3].value.style, ScalarStyle::Folded);
  EXPECT_EQ(root.entries[3].value.text, "folded text");
  // Lookups take the last of repeated keys.
  const YamlNode* a = root.find("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->tag, "!local");
  EXPECT_TRUE(a->is_tagged());
  EXPECT_EQ(a->text, "3");
  EXPECT_FALSE(a->as_text() || a->as_int() || a->is_null());  // a foreign tag is no core value
}

TEST(YamlTree, ResolvesAliasesToTheirAnchoredNodes) {
  auto doc = parse_ok("base: &b {x: 1}\ncopy: *b\nitems: [&s one, *s]\n");
  const YamlNode& root = doc.root();
  EXPECT_EQ(root.entries[0].value.anchor, "b");
  const YamlNode& copy = root.entries[1].value;
  EXPECT_EQ(copy.kind, NodeKind::Alias);
  EXPECT_EQ(copy.alias_name, "b");
  EXPECT_TRUE(copy.is_mapping());
  ASSERT_NE(root.find("copy"), nullptr);
  EXPECT_EQ(root.find("copy")->find("x")->as_int(), 1);
  EXPECT_EQ(yaml_to_json(root).dump(), "{\"base\":{\"x\":1},\"copy\":{\"x\":1},\"items\":[\"one\",\"one\"]}");
}

TEST(YamlTree, ReadsAByteOrderMarkAndCrLfLineEnds) {
  auto doc = parse_ok("\xEF\xBB\xBFROOT:\r\n  Name: \"x\"\r\n  List:\r\n    - a\r\n    - b\r\n");
  const YamlNode* root = doc.root().find("ROOT");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->find("Name")->as_text(), "x");
  EXPECT_EQ(yaml_to_json(*root->find("List")).dump(), "[\"a\",\"b\"]");
}

TEST(YamlTree, EmptyTextIsANullDocument) {
  auto doc = parse_ok("");
  EXPECT_TRUE(doc.root().is_null());
  auto comment_only = parse_ok("# nothing here\n");
  EXPECT_TRUE(comment_only.root().is_null());
}

TEST(YamlParseErrors, NameTheProblemAndWhereItIs) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::string unindented(kUnindentedBlockScalarProblem);
  const Case cases[] = {
      {"a: [1, 2\n", "flow sequence without a closing bracket at line 2 column 1"},
      {"a: *nowhere\n", "found undefined alias 'nowhere' at line 1 column 4"},
      {"a: &x [*x]\n", "found undefined alias 'x' at line 1 column 8"},
      {"a: 1\n---\nb: 2\n", "expected a single document in the stream at line 2 column 1"},
      {"a: b: c\n", "invalid nested block mapping on the same line at line 1 column 5"},
      // Only UTF-8 text of printable characters is YAML; the parser never sees anything else.
      {"a: \xFF\n", "invalid UTF-8 byte 0xFF at line 1 column 4"},
      {"%l \xCF\x04\n", "invalid UTF-8 byte 0xCF at line 1 column 4"},
      {"\xC3\xA9: x\r\nb: \x07\n", "control character U+0007 is not allowed at line 2 column 4"},
      {std::string("a: \"\0\"", 6), "control character U+0000 is not allowed at line 1 column 5"},
      {"a: \xC2\x80\n", "control character U+0080 is not allowed at line 1 column 4"},
      // A tab between two block indicators would indent a compact collection; the first text
      // once crashed the reader as it cleaned up after refusing it.
      {"? m:\t:", "cannot use tab for indentation of block entry at line 1 column 5"},
      {"? m:\t-", "cannot use tab for indentation of block entry at line 1 column 5"},
      {"? m: \t: x\n", "cannot use tab for indentation of block entry at line 1 column 6"},
      {"k:\n  ? m:\t:\n", "cannot use tab for indentation of block entry at line 2 column 7"},
      {"? x\n? - m:\t:\n", "cannot use tab for indentation of block entry at line 2 column 7"},
      {"-\t- x\n", "cannot use tab for indentation of block entry at line 1 column 2"},
      {"? m:\t:m", "cannot use tab for indentation of block entry at line 1 column 5"},
      {"? m:\t?x", "cannot use tab for indentation of block entry at line 1 column 5"},
      {"? m:\t>?  :", "cannot use tab for indentation of block entry at line 1 column 5"},
      {"? m:\t  >", "cannot use tab for indentation of block entry at line 1 column 5"},
      {"? c : |\n a:xm:\t:", "cannot use tab for indentation of block entry at line 2 column 7"},
      {"? ?I\t\t:\t\t|\n", "cannot use tab for indentation of block entry at line 1 column 8"},
      {"? FF\t:\t\t\r -FF\t:\t\t|\n", "cannot use tab for indentation of block entry at line 2 column 7"},
      // An explicit key runs on over the lines indented beyond its '?', comment lines among them.
      {"? F\t:\n F:\t|", "cannot use tab for indentation of block entry at line 2 column 4"},
      {"? a\n# c\n  F:\t:x", "cannot use tab for indentation of block entry at line 3 column 5"},
      {"? a: b\n? F:\t>\n", "cannot use tab for indentation of block entry at line 2 column 5"},
      // A flow collection inside an explicit key: libfyaml reads its ':' like a block one.
      {"? a\n [\t#\n c:\t|", "cannot use tab for indentation of block entry at line 3 column 4"},
      {"? a\n { #\n \"c\":\t?x }", "cannot use tab for indentation of block entry at line 3 column 6"},
      // A line that may go on a scalar's text is held to the rule of an explicit key's lines.
      {"?\n%\n c:\t|", "cannot use tab for indentation of block entry at line 3 column 4"},
      // So is a line led by a tab after a plain scalar: a quote on it may be that scalar's text.
      {"? a\n\t\"\n? c:\t|", "cannot use tab for indentation of block entry at line 3 column 5"},
      // A quote in block scalar content opens no scalar; the lines after a quote's first are held
      // to the rule wherever it is not known to be one.
      {"? c: |\n  '\n y:\t:", "cannot use tab for indentation of block entry at line 3 column 4"},
      {"a: \"b\n  c:\t-\td\"\n", "cannot use tab for indentation of block entry at line 2 column 5"},
      // A tab before an implicit key after an explicit key's '?' or an explicit value's ':' would
      // indent a compact mapping.
      {"?\tkey:", "cannot use tab for indentation of block entry at line 1 column 2"},
      {"? key:\n:\tkey:", "cannot use tab for indentation of block entry at line 2 column 2"},
      {"? a\n: \t&x 'k': v\n", "cannot use tab for indentation of block entry at line 2 column 3"},
      {"- ?\t[a, b]: c\n", "cannot use tab for indentation of block entry at line 1 column 4"},
      {"k:\n  ? a\n  :\t*x : y\n", "cannot use tab for indentation of block entry at line 3 column 4"},
      // libfyaml ends a block scalar whose content starts at column 0 at an indented line, dropping
      // the rest of it (and leaking memory after empty lines).
      {"--- >\nf\n\n\n\n\n\n\n ", unindented + " at line 9 column 1"},
      {"--- |- # c\r\nf\r\n x\r\nx\r\n", unindented + " at line 3 column 1"},
      {"--- |\n  \nf\n", unindented + " at line 2 column 1"},
      {"--- |\nf\n--- |\nf\n \n", unindented + " at line 5 column 1"},
      {"--- \n\n>\r\r\r\n\n\nX\n \n", unindented + " at line 9 column 1"},
  };
  for (const auto& c : cases) {
    auto doc = parse_yaml(c.text);
    ASSERT_FALSE(doc.has_value()) << c.text;
    EXPECT_EQ(doc.error().text(), c.error) << c.text;
  }
}

TEST(YamlParseErrors, RefusesNestingBeyondTheLimit) {
  std::string deep(kMaxYamlDepth + 1, '[');
  deep += std::string(kMaxYamlDepth + 1, ']');
  auto doc = parse_yaml(deep);
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error().message, "nesting deeper than 256 levels");

  std::string fits(kMaxYamlDepth, '[');
  fits += std::string(kMaxYamlDepth, ']');
  EXPECT_TRUE(parse_yaml(fits).has_value());
}

// Texts where YAML 1.2 gives a different answer than a YAML 1.1 reader would: valid texts such a
// reader refuses, invalid ones it takes, and ones it reads as another tree.
TEST(YamlParse, ReadsByTheYaml12Grammar) {
  struct Case {
    std::string text;
    std::string json;  // the tree as JSON; empty when the text is invalid
    std::size_t error_line = 0;
    std::size_t error_column = 0;
  };
  const Case cases[] = {
      // A tab separates like a space, after an indicator too.
      {"-\tfoo\n", "[\"foo\"]"},
      // Tabs that indent no collection separate, or belong to a scalar.
      {"a:\tb\n", "{\"a\":\"b\"}"},
      {"- a -\t- b\n", "[\"a -\\t- b\"]"},
      {"- 'a:\t- b'\n", "[\"a:\\t- b\"]"},
      {"a:\t|-\n  b\n", "{\"a\":\"b\"}"},
      {"a: b # c:\t- d\n", "{\"a\":\"b\"}"},
      {"a: [b,\t-1]\n", "{\"a\":[\"b\",-1]}"},
      {"a:\t:m\n", "{\"a\":\":m\"}"},
      {"- a:\t?m\n", "[{\"a\":\"?m\"}]"},
      // After an explicit key's '?' or value's ':' a tab before a node that is no implicit key
      // separates.
      {"?\tkey\n:\tvalue\n", "{\"key\":\"value\"}"},
      {"?\tk:x\n:\t'a: b'\n", "{\"k:x\":\"a: b\"}"},
      {"? a\n:\t[b: c] # d: e\n", "{\"a\":[{\"b\":\"c\"}]}"},
      {"? a\n:\t\"b\\\"c: d\"\n", "{\"a\":\"b\\\"c: d\"}"},
      // An explicit key ends at a line indented no further than its '?'; a block scalar after a
      // tab is then no part of it.
      {"? a\n: b\nc:\t|\n  x\n", "{\"a\":\"b\",\"c\":\"x\\n\"}"},
      {"? a\rc:\t>\r x\r", "{\"a\":null,\"c\":\"x\\n\"}"},
      {"k:\n  ? a\n  : b\n  c:\t|\n   x\n", "{\"k\":{\"a\":\"b\",\"c\":\"x\\n\"}}"},
      // An anchor name is any run of non-blank characters other than flow indicators: ':' and
      // letters beyond ASCII belong to it.
      {"&a: key: &a value\nfoo:\n  *a:\n", "{\"foo\":\"key\",\"key\":\"value\"}"},
      {"- &\xC3\x84rger a\n- *\xC3\x84rger\n", "[\"a\",\"a\"]"},
      {"&a: value\n", "\"value\""},
      // A block scalar on the document start line may have its content at column 0.
      {"--- >\nline1\n# no comment\nline3\n", "\"line1 # no comment line3\\n\""},
      // Indented lines are content where all of it is indented, and where the scalar has ended.
      {"--- |\n f\n\n\n\n\n\n\n  x\n", "\"f\\n\\n\\n\\n\\n\\n\\n x\\n\""},
      {"--- |\nf\n\tx\n...\n ", "\"f\\n\\tx\\n\""},
      // A directive the reader does not know is ignored.
      {"%FOO bar baz\n---\na\n", "\"a\""},
      // "?" followed by a non-blank starts a plain scalar, in flow context too.
      {"{ ?foo: bar }\n", "{\"?foo\":\"bar\"}"},
      // A last line of spaces beyond the indentation is content, even without a final break.
      {"foo: |\n  x\n   ", "{\"foo\":\"x\\n \\n\"}"},
      // A comment must be separated from what precedes it by white space.
      {"key: \"value\"# invalid comment\n", "", 1, 13},
      {"[ a, b, c,#invalid\n]\n", "", 1, 11},
      // Flow content on a later line must be indented beyond the enclosing block.
      {"---\nflow: [a,\nb,\nc]\n", "", 3, 1},
      // "-" followed by a flow indicator starts no plain scalar.
      {"[-]\n", "", 1, 2},
      // The reader gives libfyaml a tab that only separates as a space; a tab of a scalar stays,
      // in block scalar content, a plain scalar's next lines and quotes after a property alike.
      {"k:\t[a:\tb,\n  c]\nd:\t[e\n", "", 4, 1},
      {"k:\t{a:\tb, c: &x \"d:\te\", f: !!str 'g:\th'}\n", "{\"k\":{\"a\":\"b\",\"c\":\"d:\\te\",\"f\":\"g:\\th\"}}"},
      {"- a:\t|\n    k:\tv\n    -\tw\n-\tx\n", "[{\"a\":\"k:\\tv\\n-\\tw\\n\"},\"x\"]"},
      {"a: b\n  -\tc\nd:\te\n", "{\"a\":\"b -\\tc\",\"d\":\"e\"}"},
  };
  for (const auto& c : cases) {
    auto doc = parse_yaml(c.text);
    if (c.json.empty()) {
      ASSERT_FALSE(doc.has_value()) << c.text;
      EXPECT_EQ(doc.error().mark.line, c.error_line) << c.text << doc.error().text();
      EXPECT_EQ(doc.error().mark.column, c.error_column) << c.text << doc.error().text();
      continue;
    }
    ASSERT_TRUE(doc.has_value()) << c.text << doc.error().text();
    EXPECT_EQ(yaml_to_json(doc->root()).dump(), c.json) << c.text;
  }
}

TEST(YamlTree, ReadsScalarsWithEscapesAndFolding) {
  // GCC 12 takes the standard library's inlined copy in "literal" + string for an overlapping one
  // (a false -Wrestrict of that compiler).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  const std::pair<std::string, std::string> cases[] = {
      {"'" + std::string(12, '\'') + "'", std::string(6, '\'')},
      {"'a" + std::string(10, '\'') + "b'", "a'''''b"},
      {"'''x'' ''y'''", "'x' 'y'"},
      {"' it''s\n  two\n\n  lines  '", " it's two\nlines  "},
      {"'a \t\r\n \t b'", "a b"},
      {"'a\n\n\n  '", "a\n\n"},
      {"'a\n  '", "a "},
      {"\"" + std::string(6, '\\') + "\\\"\\\"\"", "\\\\\\\"\""},
      {"\"a  \n  b\n\n  c \\\n  d\\x41\\u00e9\"", "a b\nc dA\xC3\xA9"},
      // A block scalar without content lines is empty, at the end of the text too.
      {"|", ""},
      {">+", ""},
      {"|+\n", "\n"},
  };
#pragma GCC diagnostic pop
  for (const auto& [written, value] : cases) {
    auto doc = parse_ok("v: " + written + "\n");
    EXPECT_EQ(value_of(doc, "v").text, value) << written;
  }
}

TEST(YamlTree, ReadsABlockScalarWhoseLastLinesHoldOnlySpacesWhole) {
  // Lines of spaces beyond the indentation are content; the scanner's own count of such a
  // scalar's length falls short of it.
  const std::pair<std::string, std::string> cases[] = {
      {" |\n a\n  \n", "a\n \n"},
      {" |\n a\n  \n\n  \n   \n", "a\n \n\n \n  \n"},
      {" |\n |\n  \n\n  \n   ", "|\n \n\n \n  \n"},
  };
  for (const auto& [written, value] : cases) EXPECT_EQ(parse_ok(written).root().text, value) << written;
}

TEST(YamlParseErrors, ReadNoByteBeyondTheText) {
  // Held in a buffer of the text's own size, so that a read past its end is caught.
  const std::string_view texts[] = {"a: \"b\n c\\", "[\"a\n\\", "- '\n"};
  for (const std::string_view written : texts) {
    const std::vector<char> exact(written.begin(), written.end());
    EXPECT_FALSE(parse_yaml(std::string_view(exact.data(), exact.size())).has_value()) << written;
  }
}

TEST(YamlParse, PlacesEmptyValuesAfterTheirIndicator) {
  auto seq = parse_ok("- \n-\n- ~\n");
  ASSERT_EQ(seq.root().items.size(), 3u);
  EXPECT_EQ(seq.root().items[0].start.line, 1u);
  EXPECT_EQ(seq.root().items[0].start.column, 2u);
  EXPECT_EQ(seq.root().items[1].start.line, 2u);
  EXPECT_EQ(seq.root().items[1].start.column, 2u);
  auto map = parse_ok("a:\nb: # note\n\xC3\xA9: &x\n");
  EXPECT_EQ(map.root().entries[0].value.start.line, 1u);
  EXPECT_EQ(map.root().entries[0].value.start.column, 3u);
  EXPECT_EQ(map.root().entries[1].value.start.column, 3u);
  EXPECT_EQ(map.root().entries[2].value.start.column, 4u);  // at its anchor, counted in characters
  EXPECT_EQ(map.root().entries[2].value.anchor, "x");
  auto last_line = parse_ok("?");
  EXPECT_EQ(last_line.root().entries[0].key.start.column, 2u);
  EXPECT_EQ(last_line.root().entries[0].value.start.line, 2u);
  EXPECT_EQ(last_line.root().entries[0].value.start.column, 1u);
  auto empty_document = parse_ok("---\n# nothing\n");
  EXPECT_TRUE(empty_document.holds_document());
  EXPECT_EQ(empty_document.root().start.line, 3u);
  EXPECT_EQ(empty_document.root().start.column, 1u);
}

}  // namespace
}  // namespace fellgrove::yaml
