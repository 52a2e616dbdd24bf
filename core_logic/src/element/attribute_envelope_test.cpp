/*
 * Pins the exact envelope bytes, the defaults taken from the type registry, the fields that new
 * elements carry and the edge cases of payload and stem extraction. Expected texts are mostly
 * written out in full, so a change in member order, spacing or escaping shows up as a failure. One
 * test instead compares the directly written text with the canonical text of the built object,
 * which keeps the two producers in step.
 */
#include "element/attribute_envelope.hpp"

#include <string>

#include <gtest/gtest.h>

#include "support/json_text.hpp"

namespace fellgrove {
namespace {

// A missing blob is recorded as a failure and gives an empty text, so the optional is not
// dereferenced. EXPECT is used because the fatal ASSERT macros need a function that returns void.
std::string blob_text(const Element& e) {
  EXPECT_TRUE(e.element_data_blob.has_value());
  if (!e.element_data_blob) return {};
  return std::string(e.element_data_blob->begin(), e.element_data_blob->end());
}

TEST(AttributeEnvelope, IsCompactWithMembersSortedAtEveryLevel) {
  // The keys are given out of order on purpose. Sorting is by byte: "A" (0x41) comes before "z"
  // (0x7A), and the accented key comes last because its UTF-8 form starts with 0xC3. The array
  // [2,1] keeps its order, since only object members are sorted.
  const auto attrs = nlohmann::json::parse(R"({"b":1,"a":"x","c":{"z":true,"\u00e9":"\u00fc","A":[2,1]}})");
  EXPECT_EQ(wrap_attributes("NoSuchType", attrs),
            "{\"InputSource\":\"LocalDB\",\"InputSourceLocked\":true,"
            "\"it\":{\"a\":\"x\",\"b\":1,\"c\":{\"A\":[2,1],\"z\":true,\"\xC3\xA9\":\"\xC3\xBC\"}}}");
  EXPECT_EQ(wrap_attributes("NoSuchType", nullptr), R"({"InputSource":"LocalDB","InputSourceLocked":true,"it":null})");
}

TEST(AttributeEnvelope, IsTheCanonicalTextOfTheEnvelopeObject) {
  // The values cover escapes and control characters, nested containers, malformed UTF-8, an empty
  // array and a text that itself holds JSON, where the two producers could most easily differ.
  const nlohmann::json values[] = {
      nlohmann::json::parse(R"({"quote\"d":"a\\b\n\t\u0001","nested":{"list":[null,false,1.5,-3]}})"),
      std::string("invalid \xFF\xC3 UTF-8 \xE2\x82"),
      nlohmann::json::array(),
      nlohmann::json::parse(R"({"Payload":"{\"input_names\":[]}","StatusCode":200,"Z":{},"a":""})"),
  };
  for (const auto& value : values) {
    for (const bool locked : {true, false}) {
      EXPECT_EQ(wrap_attributes_with_source("NoSuchType", value, "api", locked),
                json::canonical_json(build_attribute_envelope("NoSuchType", value, "api", locked)))
          << value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
  }
}

TEST(AttributeEnvelope, TakesInputSourceAndLockFromTheTypeRegistry) {
  EXPECT_EQ(wrap_attributes("APIResponse", nlohmann::json::object()),
            R"({"InputSource":"API","InputSourceLocked":true,"it":{}})");
  EXPECT_EQ(wrap_attributes("Sensor", 1), R"({"InputSource":"Sensor","InputSourceLocked":true,"it":1})");
  // The example type declares InputSourceLocked false; a caller's flag still wins.
  EXPECT_EQ(wrap_attributes("ExampleElementType", "v"), R"({"InputSource":"LocalDB","InputSourceLocked":false,"it":"v"})");
  EXPECT_EQ(wrap_attributes_with_source("ExampleElementType", "v", "LocalDB", true),
            R"({"InputSource":"LocalDB","InputSourceLocked":true,"it":"v"})");
  EXPECT_EQ(wrap_attributes_with_source("ExampleElementType", "v", "LocalDB", std::nullopt),
            R"({"InputSource":"LocalDB","InputSourceLocked":false,"it":"v"})");
}

TEST(AttributeEnvelope, NormalisesACallersInputSource) {
  struct Case {
    std::string source;
    std::string written;
  };
  // Surrounding blanks and letter case do not matter, and a source that is not recognised, such as
  // "Database" or the empty text, becomes "LocalDB".
  const Case cases[] = {{"api", "API"}, {" aPi ", "API"}, {"cloudDB", "CloudDB"}, {"MATH", "Math"},
                        {"sensor", "Sensor"}, {"Database", "LocalDB"}, {"", "LocalDB"}};
  for (const auto& c : cases) {
    EXPECT_EQ(wrap_attributes_with_source("ORLJourneyComment", nlohmann::json::object(), c.source, std::nullopt),
              "{\"InputSource\":\"" + c.written + "\",\"InputSourceLocked\":true,\"it\":{}}")
        << c.source;
  }
  // A plain dump already gives sorted members here, because nlohmann::json keeps object members in
  // an ordered map by default.
  EXPECT_EQ(build_attribute_envelope("Unknown", 5, "API", false).dump(),
            R"({"InputSource":"API","InputSourceLocked":false,"it":5})");
}

TEST(NewElement, SetsOnlyIdTypeAddressAndBlob) {
  const Element bare = new_element("id-1", "Session", std::nullopt, std::nullopt);
  Element expected;
  expected.element_id = "id-1";
  expected.element_type = "Session";
  EXPECT_EQ(bare, expected);  // no data blob at all, not an empty envelope

  const Element full = new_element_of_type("id-2", "SystemSetting", "[1]", nlohmann::json{{"SettingValue", "dark"}});
  EXPECT_EQ(full.element_address, "[1]");
  EXPECT_EQ(blob_text(full), R"({"InputSource":"LocalDB","InputSourceLocked":true,"it":{"SettingValue":"dark"}})");
  // These ten fields, with the id, type, address and blob, make up the whole record; a field added
  // to Element needs a place here too.
  EXPECT_FALSE(full.element_topic || full.element_key || full.element_owner_id || full.element_origin ||
               full.element_revision || full.element_meta_data || full.element_crdt_data ||
               full.element_crdt_sync_time || full.element_time_start || full.element_time_end);

  const Element mirrored = new_element_with_source("id-3", "ORLJourneyWeek", std::nullopt,
                                                   nlohmann::json::array(), "api", std::nullopt);
  EXPECT_EQ(blob_text(mirrored), R"({"InputSource":"API","InputSourceLocked":true,"it":[]})");
}

TEST(EnvelopePayload, GivesTheItMemberOrTheValueItself) {
  // The last case shows that the presence of "it" decides, not its value: a null member is
  // returned as null rather than the object around it.
  const auto cases = {
      std::pair{R"({"it":{"x":1}})", R"({"x":1})"}, std::pair{R"({"x":1})", R"({"x":1})"},
      std::pair{R"([1,2])", R"([1,2])"}, std::pair{R"({"it":null})", "null"}};
  for (const auto& [in, out] : cases) {
    // The parsed temporary lives until the end of the full expression, so dump can still read
    // through the returned reference. Keeping that reference for a later statement would leave it
    // dangling.
    EXPECT_EQ(envelope_payload(nlohmann::json::parse(in)).dump(), out) << in;
  }
}

TEST(FileStemString, DropsOnlyTheLastExtensionOfTheLastComponent) {
  // The cases cover a dot inside the stem, a trailing slash, and names with no usable file part or
  // malformed UTF-8, which return the argument as it came.
  const auto cases = {
      std::pair{"Users.YAML", "Users"},   std::pair{"Content.yaml", "Content"},
      std::pair{"a.b.yaml", "a.b"},       std::pair{"README", "README"},
      std::pair{".hidden", ".hidden"},    std::pair{"defs/Veyrith.YAML", "Veyrith"},
      std::pair{"/x/y/z.tar.gz", "z.tar"}, std::pair{"dir/", "dir"},
      std::pair{"/", "/"},                std::pair{"", ""},
      std::pair{"a/..", "a/.."},          std::pair{"bad\xFF.yaml", "bad\xFF.yaml"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(file_stem_string(in), out) << in;
}

}  // namespace
}  // namespace fellgrove
