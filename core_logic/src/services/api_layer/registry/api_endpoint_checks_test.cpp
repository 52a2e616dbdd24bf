/*
 * Feeds whole YAML texts through parse_api_endpoint_definition and compares the complete error
 * text, so wording and check order are both pinned. Parts starts as a valid definition and each
 * case changes little, leaving one rule to decide the outcome. Small helpers build the YAML for
 * inputs and mappings, and check turns the result into a string for the table.
 */
#include "services/api_layer/registry/api_endpoint_checks.hpp"

#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace fellgrove::api {
namespace {

// Values are raw YAML scalars, which is why even the version is a string. A value whose outer
// blanks matter must carry its own quotes, as in "' get '", or YAML drops them.
struct Parts {
  std::string provider = "acme";
  std::string description = "List widgets";
  std::string version = "1";
  std::string method = "GET";
  // The "{id}" placeholder lets a case declare a path input called id without changing the url.
  std::string url = "https://api.acme.example/widgets/{id}";
  std::string rest;  // inputs, response_mode, response_mapping
};

std::string text_of(const Parts& p) {
  return fmt::format("provider: {}\nname: widgets\ndescription: {}\nversion: {}\nmethod: {}\nurl: {}\n{}", p.provider,
                     p.description, p.version, p.method, p.url, p.rest);
}

// Names are inserted unquoted, so a case that needs blanks or an empty name passes the YAML quotes
// too.
std::string inputs(std::initializer_list<std::pair<std::string_view, std::string_view>> items) {
  std::string out = "inputs:\n";
  for (auto [name, location] : items) out += fmt::format("  - name: {}\n    location: {}\n", name, location);
  return out;
}

// Both arguments are ready list items with their own indentation and line ends. Either may be
// empty, which leaves its key without a value; the definition still reads as having no such
// mappings.
std::string image_mapping(std::string_view fields, std::string_view meta = "") {
  return fmt::format("response_mapping:\n  element_type: Image\n  fields:\n{}  meta_fields:\n{}", fields, meta);
}

// Success becomes "ok", so passing and failing cases fit the same comparison.
std::string check(const Parts& parts) {
  auto d = parse_api_endpoint_definition(text_of(parts));
  return d ? "ok" : fmt_core_error(d.error());
}

struct Case {
  std::string name;
  Parts parts;
  std::string expected;  // "ok" or the whole error text
};

// For cases where only the part after the url matters.
Parts with_rest(std::string rest) {
  Parts p;
  p.rest = std::move(rest);
  return p;
}

TEST(ApiEndpointChecks, EachRuleWithItsMessage) {
  auto parts = [](auto change) {
    Parts p;
    change(p);
    return p;
  };
  // Several cases hold two mistakes to fix the order: a path error after mixed bodies, an unknown
  // type on a binary endpoint, an unknown attribute without a source.
  const Case cases[] = {
      {"a plain definition", Parts{}, "ok"},
      {"unreadable text", parts([](Parts& p) { p.rest = "url: again\n"; }),
       "Validation error: Failed to parse API endpoint YAML: duplicate field `url` at line 7 column 1"},
      {"blank description", parts([](Parts& p) { p.description = "'  '"; }),
       "Validation error: API endpoint 'acme/widgets' has an empty description"},
      {"blank provider named under the key as read", parts([](Parts& p) { p.provider = "' '"; }),
       "Validation error: API endpoint ' /widgets' has an empty provider"},
      {"blank url", parts([](Parts& p) { p.url = "\"\\t\""; }),
       "Validation error: API endpoint 'acme/widgets' has an empty url"},
      {"version 2", parts([](Parts& p) { p.version = "2"; }),
       "Validation error: API endpoint 'acme/widgets' uses unsupported definition version 2"},
      {"lower-case method", parts([](Parts& p) { p.method = "' get '"; }), "ok"},
      {"HEAD", parts([](Parts& p) { p.method = "HEAD"; }),
       "Validation error: API endpoint 'acme/widgets' uses unsupported HTTP method 'HEAD'"},
      {"duplicate once trimmed", with_rest(inputs({{"id", "path"}, {"'id '", "query"}})),
       "Validation error: API endpoint 'acme/widgets' has an empty or duplicate input name 'id '"},
      {"names differ in case", with_rest(inputs({{"id", "path"}, {"Id", "query"}})), "ok"},
      {"blank input name", with_rest(inputs({{"''", "query"}})),
       "Validation error: API endpoint 'acme/widgets' has an empty or duplicate input name ''"},
      {"path placeholder present", parts([](Parts& p) {
         p.url = "https://x.example/d/{droplet_id}";
         p.rest = inputs({{"droplet_id", "path"}});
       }),
       "ok"},
      {"path placeholder missing", parts([](Parts& p) {
         // The url spells the placeholder dropletId while the input is droplet_id; the two are not
         // treated as equal.
         p.url = "https://x.example/d/{dropletId}";
         p.rest = inputs({{"droplet_id", "path"}});
       }),
       "Validation error: API endpoint 'acme/widgets' declares path input 'droplet_id' but URL omits {droplet_id}"},
      {"two whole JSON bodies", with_rest(inputs({{"a", "json_body"}, {"b", "json_body"}})), "ok"},
      {"body members beside a multipart part", with_rest(inputs({{"a", "body"}, {"b", "multipart"}})),
       "Validation error: API endpoint 'acme/widgets' mixes incompatible request body sources"},
      {"a later path error comes before the mixing", with_rest(inputs({{"a", "body"}, {"b", "text_body"}, {"c", "path"}})),
       "Validation error: API endpoint 'acme/widgets' declares path input 'c' but URL omits {c}"},
      {"binary response mapped, type never looked at",
       with_rest("response_mode: binary_base64\nresponse_mapping:\n  element_type: NoSuchType\n"),
       "Validation error: API endpoint 'acme/widgets' cannot map a binary response into Elements"},
      {"unknown element type", with_rest("response_mapping:\n  element_type: image\n"),
       "Validation error: API endpoint 'acme/widgets' maps to unknown ElementType 'image'"},
      {"attribute matched without regard to case",
       with_rest(image_mapping("    - element_field: ' sourceurl'\n      source_path: webformatURL\n")), "ok"},
      {"unknown attribute before its sources are looked at",
       with_rest(image_mapping("    - element_field: Colour\n")),
       "Validation error: API endpoint 'acme/widgets' maps unknown 'Image' attribute 'Colour'"},
      {"empty static value", with_rest(image_mapping("    - element_field: FileId\n      static_value: ''\n")), "ok"},
      {"empty source path", with_rest(image_mapping("    - element_field: Label\n      source_path: ''\n")),
       "Validation error: API endpoint 'acme/widgets' field 'Label' has an empty source_path"},
      {"both sources",
       with_rest(image_mapping("    - element_field: Label\n      source_path: tags\n      static_value: x\n")),
       "Validation error: API endpoint 'acme/widgets' field 'Label' must declare exactly one of source_path or "
       "static_value"},
      {"neither source", with_rest(image_mapping("    - element_field: Label\n      static_value: ~\n")),
       "Validation error: API endpoint 'acme/widgets' field 'Label' must declare exactly one of source_path or "
       "static_value"},
      {"blank meta key", with_rest(image_mapping("", "    - source_path: id\n      meta_key: ' '\n")),
       "Validation error: API endpoint 'acme/widgets' has an empty metadata mapping path or key"},
      {"blank meta path", with_rest(image_mapping("", "    - source_path: ''\n      meta_key: k\n")),
       "Validation error: API endpoint 'acme/widgets' has an empty metadata mapping path or key"},
  };
  // The case name is printed on a mismatch, and the remaining cases still run.
  for (const Case& c : cases) EXPECT_EQ(check(c.parts), c.expected) << c.name;
}

// The checks trim and fold case for comparison only; the caller receives the original spelling,
// blanks included.
TEST(ApiEndpointChecks, TheDefinitionIsYieldedAsWritten) {
  Parts p;
  p.method = "' get '";
  // The input " id" passes because its trimmed name matches "{id}" in the default url.
  p.rest = inputs({{"' id'", "path"}});
  auto d = parse_api_endpoint_definition(text_of(p));
  ASSERT_TRUE(d) << fmt_core_error(d.error());
  EXPECT_EQ(d->method, " get ");
  EXPECT_EQ(d->inputs.at(0).name, " id");
}

// Calls the helper directly, with names chosen to show what lowering leaves alone.
TEST(ApiEndpointChecks, AttributeNameSetLowersAsciiOnly) {
  std::vector<AttributeDefinition> attributes(3);
  attributes[0].name = "SourceURL";
  // The leading space and the non-ASCII letter must survive; only the B changes.
  attributes[1].name = " Ä B";
  attributes[2].name = "sourceurl";
  // Three attributes give two names, since "SourceURL" and "sourceurl" become the same entry.
  EXPECT_EQ(element_type_attribute_name_set(attributes), (std::set<std::string>{"sourceurl", " Ä b"}));
}

}  // namespace
}  // namespace fellgrove::api
