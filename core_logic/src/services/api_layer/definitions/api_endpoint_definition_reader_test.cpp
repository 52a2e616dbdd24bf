/*
 * Checks the definition reader from the outside: YAML text goes in, and either the record's
 * members or the exact error text is compared. Most texts are built by appending lines to one
 * minimal valid definition, which fixes the line numbers that the expected errors contain. Two
 * helpers unwrap the result, one for texts that must read and one for texts that must fail.
 * Malformed input is kept in tables of cases, while accepted forms, defaults and line ends have
 * tests of their own.
 */
#include "services/api_layer/definitions/api_endpoint_definition_reader.hpp"

#include <string>

#include <gtest/gtest.h>

namespace fellgrove::api {
namespace {

constexpr std::string_view kRequired =
    "provider: acme\n"
    "name: widgets\n"
    "description: List widgets\n"
    "version: 1\n"
    "method: GET\n"
    "url: https://api.acme.example/widgets\n";

// Reads a text that is expected to be valid. It uses EXPECT because the ASSERT macros need a
// function returning void; after a failure the caller goes on with a default record, which is why
// tests check sizes before they index.
ApiEndpointDefinition read_ok(const std::string& text) {
  auto d = read_api_endpoint_definition(text);
  // The error is asked for only when there is no value, since calling error() on a result that
  // holds a value is undefined.
  EXPECT_TRUE(d.has_value()) << text << "\n" << (d ? "" : d.error());
  return d ? *d : ApiEndpointDefinition{};
}

// The counterpart for texts that must fail. If one reads after all, the empty string returned also
// differs from the expected message, so the case fails twice and shows which message was wanted.
std::string read_error(const std::string& text) {
  auto d = read_api_endpoint_definition(text);
  EXPECT_FALSE(d.has_value()) << text;
  return d ? std::string() : d.error();
}

std::string with(std::string_view extra) { return std::string(kRequired) + std::string(extra); }

TEST(ApiEndpointDefinitionReader, SixRequiredKeysGiveTheDefaults) {
  const ApiEndpointDefinition d = read_ok(std::string(kRequired));
  EXPECT_EQ(d.key(), "acme/widgets");
  EXPECT_EQ(d.description, "List widgets");
  EXPECT_EQ(d.version, 1u);
  EXPECT_EQ(d.method, "GET");
  EXPECT_EQ(d.url, "https://api.acme.example/widgets");
  EXPECT_TRUE(d.inputs.empty());
  EXPECT_EQ(d.response_mode, ApiResponseMode::Json);
  EXPECT_FALSE(d.response_mapping.has_value());
}

// Covers the difference between absent, empty and filled values across the nested records.
TEST(ApiEndpointDefinitionReader, AFullDefinitionReadsEveryRecord) {
  const ApiEndpointDefinition d = read_ok(with(
      "inputs:\n"
      "  - name: key\n"
      "    location: query\n"
      "    required: true\n"
      "    description: The key\n"
      "  - name: per_page\n"
      "    location: query\n"
      "    default: 10\n"
      "  - name: q\n"
      "    location: query\n"
      "    default: ''\n"
      "response_mode: text\n"
      "response_mapping:\n"
      "  element_type: Image\n"
      "  iterate_over: hits\n"
      "  fields:\n"
      "    - element_field: SourceURL\n"
      "      source_path: webformatURL\n"
      "    - element_field: FileId\n"
      "      static_value: ''\n"
      "    - element_field: Label\n"
      "      static_value: ~\n"
      "      required: True\n"
      "  meta_fields:\n"
      "    - source_path: id\n"
      "      meta_key: pixabay_id\n"));
  ASSERT_EQ(d.inputs.size(), 3u);
  EXPECT_EQ(d.inputs[0].name, "key");
  EXPECT_TRUE(d.inputs[0].required);
  // Comparing an optional with a plain text is true only when a value is present and equal, so
  // this line and the similar ones below check presence too.
  EXPECT_EQ(d.inputs[0].description, "The key");
  EXPECT_FALSE(d.inputs[0].default_value.has_value());
  EXPECT_FALSE(d.inputs[1].required);  // not written: not required
  // The unquoted number 10 arrives as text, because the member is a string.
  EXPECT_EQ(d.inputs[1].default_value, "10");
  // The quoted empty default counts as present; an absent one would compare unequal to the empty
  // text.
  EXPECT_EQ(d.inputs[2].default_value, "");
  EXPECT_EQ(d.response_mode, ApiResponseMode::Text);
  ASSERT_TRUE(d.response_mapping.has_value());
  const ResponseMapping& m = *d.response_mapping;
  EXPECT_EQ(m.element_type, "Image");
  EXPECT_EQ(m.iterate_over, "hits");
  ASSERT_EQ(m.fields.size(), 3u);
  EXPECT_EQ(m.fields[0].source_path, "webformatURL");
  EXPECT_FALSE(m.fields[0].static_value.has_value());
  EXPECT_FALSE(m.fields[0].required);
  EXPECT_EQ(m.fields[1].static_value, "");  // quoted empty: present
  EXPECT_FALSE(m.fields[2].static_value.has_value());  // plain ~: absent
  // The capitalised `True` is accepted as a boolean, whereas `yes` is among the failures further
  // down.
  EXPECT_TRUE(m.fields[2].required);
  ASSERT_EQ(m.meta_fields.size(), 1u);
  EXPECT_EQ(m.meta_fields[0].meta_key, "pixabay_id");
}

// An empty value and `[]` both give no inputs, but the null word `~` is an error for that key, as
// the failure table shows. The mapping is an optional record, so for it the null words and the
// empty value all mean absent.
TEST(ApiEndpointDefinitionReader, TheEmptyFormsOfListsAndTheMapping) {
  EXPECT_TRUE(read_ok(with("inputs:\n")).inputs.empty());
  EXPECT_TRUE(read_ok(with("inputs: []\n")).inputs.empty());
  EXPECT_FALSE(read_ok(with("response_mapping:\n")).response_mapping.has_value());
  EXPECT_FALSE(read_ok(with("response_mapping: ~\n")).response_mapping.has_value());
  EXPECT_FALSE(read_ok(with("response_mapping: null\n")).response_mapping.has_value());
}

// One malformed text with the full message it must give; the name only labels the case when it
// fails.
struct FailureCase {
  std::string name;
  std::string text;
  std::string error;
};

TEST(ApiEndpointDefinitionReader, MalformedTextsFailWithTheReadersText) {
  // For the version, 4294967296 is 2 to the power 32, one above the largest 32-bit value. It is a
  // proper integer out of range and so an invalid value, while -1, 1.5 and a quoted 1 are invalid
  // types.
  const FailureCase cases[] = {
      {"capitalised key is skipped, then missing",
       "provider: a\nName: b\ndescription: c\nversion: 1\nmethod: GET\nurl: u\n",
       "missing field `name` at line 1 column 1"},
      {"first missing in declared order (name before url)", "provider: a\ndescription: c\nversion: 1\nmethod: GET\n",
       "missing field `name` at line 1 column 1"},
      {"method reported before url", "provider: a\nname: b\ndescription: c\nversion: 1\n",
       "missing field `method` at line 1 column 1"},
      {"empty text", "", "missing field `provider` at line 1 column 1"},
      {"comments only", "# nothing here\n# still nothing\n", "missing field `provider` at line 1 column 1"},
      {"document start only", "---\n", "missing field `provider` at line 2 column 1"},
      {"a bad word is met before the missing url",
       "provider: a\nname: b\nresponse_mode: xml\ndescription: c\nversion: 1\nmethod: GET\n",
       "response_mode: unknown variant `xml`, expected one of `json`, `text`, `binary_base64` at line 3 column 16"},
      {"provider twice", with("provider: again\n"), "duplicate field `provider` at line 7 column 1"},
      {"input description twice after a null",
       with("inputs:\n  - name: a\n    location: query\n    description: ~\n    description: x\n"),
       "inputs[0]: duplicate field `description` at line 11 column 5"},
      {"response mode in upper case", with("response_mode: JSON\n"),
       "response_mode: unknown variant `JSON`, expected one of `json`, `text`, `binary_base64` at line 7 column 16"},
      {"response mode without a value", with("response_mode:\n"),
       "response_mode: invalid type: an empty value, expected one of `json`, `text`, `binary_base64` at line 7 "
       "column 15"},
      {"location with a capital", with("inputs:\n  - name: a\n    location: Query\n"),
       "inputs[0].location: unknown variant `Query`, expected one of `query`, `header`, `body`, `path`, "
       "`json_body`, `text_body`, `multipart` at line 9 column 15"},
      {"location with a hyphen", with("inputs:\n  - name: a\n    location: json-body\n"),
       "inputs[0].location: unknown variant `json-body`, expected one of `query`, `header`, `body`, `path`, "
       "`json_body`, `text_body`, `multipart` at line 9 column 15"},
      {"inputs as the null word", with("inputs: ~\n"),
       "inputs: invalid type: the plain scalar `~`, expected a sequence at line 7 column 9"},
      {"an input that is a bare dash", with("inputs:\n  -\n"), "inputs[0]: missing field `name` at line 8 column 4"},
      {"a mapping written as a sequence", with("response_mapping:\n  - element_type: Image\n"),
       "response_mapping: invalid type: a sequence, expected struct ResponseMapping at line 8 column 3"},
      {"a field mapping written as a scalar", with("response_mapping:\n  element_type: Image\n  fields: [x]\n"),
       "response_mapping.fields[0]: invalid type: the plain scalar `x`, expected struct FieldMapping at line 9 "
       "column 12"},
      {"a meta mapping without its key", with("response_mapping:\n  element_type: I\n  meta_fields:\n    - source_path: id\n"),
       "response_mapping.meta_fields[0]: missing field `meta_key` at line 10 column 7"},
      {"an input as a sequence", with("inputs:\n  - [a, query]\n"),
       "inputs[0]: invalid type: a sequence, expected struct ApiInput at line 8 column 5"},
      {"version quoted", "provider: a\nname: b\ndescription: c\nversion: '1'\nmethod: GET\nurl: u\n",
       "version: invalid type: the quoted scalar \"1\", expected u32 at line 4 column 10"},
      {"version fractional", "provider: a\nname: b\ndescription: c\nversion: 1.5\nmethod: GET\nurl: u\n",
       "version: invalid type: the plain scalar `1.5`, expected u32 at line 4 column 10"},
      {"version negative", "provider: a\nname: b\ndescription: c\nversion: -1\nmethod: GET\nurl: u\n",
       "version: invalid type: the plain scalar `-1`, expected u32 at line 4 column 10"},
      {"version above 32 bits", "provider: a\nname: b\ndescription: c\nversion: 4294967296\nmethod: GET\nurl: u\n",
       "version: invalid value: integer `4294967296`, expected u32 at line 4 column 10"},
      {"the whole text a sequence", "- provider: a\n",
       "invalid type: a sequence, expected struct ApiEndpointDefinition at line 1 column 1"},
      {"the whole text a word", "endpoint\n",
       "invalid type: the plain scalar `endpoint`, expected struct ApiEndpointDefinition at line 1 column 1"},
      {"required not a boolean", with("inputs:\n  - name: a\n    location: query\n    required: yes\n"),
       "inputs[0].required: invalid type: the plain scalar `yes`, expected a boolean at line 10 column 15"},
      {"a mapping as a key", with("? {a: 1}\n: x\n"),
       "invalid type: a mapping, expected field identifier at line 7 column 3"},
      {"two documents", with("---\n") + std::string(kRequired),
       "expected a single document in the stream at line 7 column 1"},
  };
  // EXPECT lets the remaining cases run after a mismatch.
  for (const FailureCase& c : cases) EXPECT_EQ(read_error(c.text), c.error) << c.name;
}

// Goes through the nested records one by one, since each has its own table of keys and could be
// wrong by itself.
TEST(ApiEndpointDefinitionReader, EveryRecordNamesItsMissingAndDuplicateKeysAndSkipsUnknownOnes) {
  const std::string mapping = with("response_mapping:\n  element_type: I\n");
  // Duplicates are placed at the second key. In the field mapping case the brace is at column 7,
  // the first key starts at 8, `required` at 26 and its repeat at 42.
  const FailureCase cases[] = {
      {"an input without its location", with("inputs:\n  - {name: a}\n"),
       "inputs[0]: missing field `location` at line 8 column 5"},
      {"an input's name twice", with("inputs:\n  - {name: a, location: query, name: b}\n"),
       "inputs[0]: duplicate field `name` at line 8 column 32"},
      {"a mapping without its element type", with("response_mapping:\n  iterate_over: x\n"),
       "response_mapping: missing field `element_type` at line 8 column 3"},
      {"a mapping's fields twice", mapping + "  fields: []\n  fields: []\n",
       "response_mapping: duplicate field `fields` at line 10 column 3"},
      {"a field mapping without its element field", mapping + "  fields:\n    - {source_path: a}\n",
       "response_mapping.fields[0]: missing field `element_field` at line 10 column 7"},
      {"a field mapping's required twice",
       mapping + "  fields:\n    - {element_field: a, required: true, required: false}\n",
       "response_mapping.fields[0]: duplicate field `required` at line 10 column 42"},
      {"a meta mapping without its source path", mapping + "  meta_fields:\n    - {meta_key: a}\n",
       "response_mapping.meta_fields[0]: missing field `source_path` at line 10 column 7"},
      {"a meta mapping's key twice", mapping + "  meta_fields:\n    - {source_path: a, meta_key: b, meta_key: c}\n",
       "response_mapping.meta_fields[0]: duplicate field `meta_key` at line 10 column 37"},
  };
  for (const FailureCase& c : cases) EXPECT_EQ(read_error(c.text), c.error) << c.name;

  // An unknown key sits at each level, one of them holding a nested mapping with a list, to show
  // that the whole value is passed over and the known keys beside it still read.
  const ApiEndpointDefinition d = read_ok(
      with("extra: {a: [1]}\ninputs:\n  - {name: a, location: path, what: 1}\n"
           "response_mapping:\n  element_type: I\n  other: x\n  fields: [{element_field: f, more: 2}]\n"
           "  meta_fields: [{source_path: s, meta_key: k, also: 3}]\n"));
  ASSERT_EQ(d.inputs.size(), 1u);
  EXPECT_EQ(d.inputs[0].location, InputLocation::Path);
  ASSERT_TRUE(d.response_mapping.has_value());
  // at() throws on an empty list, which fails the test instead of reading out of bounds.
  EXPECT_EQ(d.response_mapping->fields.at(0).element_field, "f");
  EXPECT_EQ(d.response_mapping->meta_fields.at(0).meta_key, "k");
}

// For a plain string member the null words are ordinary text, so the key becomes `~/null`, and a
// key with no value gives an empty string. This is unlike optional members, where an unquoted `~`
// means absent.
TEST(ApiEndpointDefinitionReader, TextKeysTakeScalarsAsWritten) {
  const ApiEndpointDefinition d = read_ok("provider: ~\nname: null\ndescription: 12\nversion: 2\nmethod: GET\nurl:\n");
  EXPECT_EQ(d.key(), "~/null");
  EXPECT_EQ(d.description, "12");
  EXPECT_EQ(d.url, "");
  EXPECT_EQ(d.version, 2u);  // read here; refused by the registry's check
}

// The same text is read with both kinds of line end. It includes a block scalar, where a carriage
// return left in place would show up inside the value.
TEST(ApiEndpointDefinitionReader, CrLfLineEndsReadAsLf) {
  std::string lf = with("inputs:\n  - name: a\n    location: header\n    description: |\n      two\n      lines\n");
  std::string crlf;
  for (char c : lf) {
    // Puts a carriage return before each line feed and changes nothing else.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const ApiEndpointDefinition a = read_ok(lf), b = read_ok(crlf);
  EXPECT_EQ(a.key(), b.key());
  // The literal block keeps its inner line break and one final newline, and the indentation is
  // removed. Checking the exact text as well as equality rules out both reads being wrong in the
  // same way.
  EXPECT_EQ(b.inputs.at(0).description, "two\nlines\n");
  EXPECT_EQ(a.inputs.at(0).description, b.inputs.at(0).description);
}

}  // namespace
}  // namespace fellgrove::api
