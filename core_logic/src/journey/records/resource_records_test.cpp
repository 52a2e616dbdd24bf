/*
 * Pins down how the resource, library and upload tables behave when read from JSON objects and
 * arrays and when written back. One complete sample per record serves as the base, and with_key
 * adds, replaces or removes single keys to make the variants. Error texts are compared in full, so
 * the tests also fix which fault is reported first when an input has several.
 */
#include "journey/records/resource_records.hpp"

#include <string>

#include <gtest/gtest.h>

#include "journey/records/records_test_helpers.hpp"

namespace fellgrove::journey {
namespace {

using testing::error_of;
using testing::expect_errors;
using testing::must_read;
using testing::round_trip;
using testing::with_key;

// Compact and in table order, because the written reply is compared with this text character by
// character. A new field in the schema must be added here at the same place.
constexpr std::string_view kResource =
    R"({"id":"r1","cohortId":"k1","weekNumber":0,"lessonNumber":4,"title":"Intro","description":"",)"
    R"("url":"https://x/y","resourceType":"podcast","sortOrder":2,"updatedAt":99})";

constexpr std::string_view kUpload =
    R"({"id":"u1","kind":"meeting_video","label":"Week 3","description":"Recording","url":"https://v",)"
    R"("resourceType":"video","weekNumber":3,"lessonNumber":1,"sortOrder":5,"updatedAt":77})";

TEST(ResourceRecord, ReadsAndWritesEveryFieldInDeclaredOrder) {
  auto resource = must_read<WordpressJourneyResourceDto>(kResource);
  EXPECT_EQ(resource.resource_type, "podcast");  // any type is carried
  EXPECT_EQ(resource.week_number, 0);
  EXPECT_EQ(to_json_reply(resource), kResource);
  // A key that the schema does not list is skipped on reading, so it is gone from the written
  // text.
  EXPECT_EQ(round_trip<WordpressJourneyResourceDto>(with_key(kResource, "permalink", R"("https://p")")), kResource);
  // Week numbers have no lower bound at this level; -2 is carried as it is.
  EXPECT_EQ(must_read<WordpressJourneyResourceDto>(with_key(kResource, "weekNumber", "-2")).week_number, -2);
}

TEST(ResourceRecord, EveryFieldIsRequired) {
  testing::expect_each_key_required<WordpressJourneyResourceDto>(
      kResource, {"id", "cohortId", "weekNumber", "lessonNumber", "title", "description", "url", "resourceType",
                  "sortOrder", "updatedAt"});
  // With two keys gone, the error names the one declared first: title comes before url.
  EXPECT_EQ(error_of<WordpressJourneyResourceDto>(
                with_key(with_key(kResource, "title", ""), "url", "")),
            "missing field `title`");
  // The order in which keys are taken out plays no part: updatedAt goes first, yet sortOrder is
  // named because it stands earlier in the table.
  EXPECT_EQ(error_of<WordpressJourneyResourceDto>(
                with_key(with_key(kResource, "updatedAt", ""), "sortOrder", "")),
            "missing field `sortOrder`");
  // Keys match by exact case, so "ResourceType" is just an unknown key and the real one is still
  // missing.
  EXPECT_EQ(error_of<WordpressJourneyResourceDto>(
                with_key(with_key(kResource, "resourceType", ""), "ResourceType", R"("link")")),
            "missing field `resourceType`");
}

TEST(ResourceRecord, RefusesWrongTypes) {
  // Nothing is converted: "3" and 3.0 are both refused for an integer. 9223372036854775808 is one
  // more than the largest 64-bit signed integer, so it has the right kind but is out of range,
  // which gives "invalid value" instead of "invalid type".
  testing::expect_key_errors<WordpressJourneyResourceDto>(kResource, {
      {"description", "null", "invalid type: null, expected a string"},
      {"id", "7", "invalid type: integer `7`, expected a string"},
      {"weekNumber", R"("3")", R"(invalid type: string "3", expected i64)"},
      {"weekNumber", "3.0", "invalid type: floating point `3.0`, expected i64"},
      {"sortOrder", "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
  });
}

TEST(ResourceRecord, ArrayFormNeedsAllTenValues) {
  // "<read>" marks an input that must be accepted. Too few and too many values give different
  // messages: nine names the struct and its ten elements, eleven says fewer were expected.
  expect_errors<WordpressJourneyResourceDto>({
      {R"(["r1","k1",0,4,"Intro","","https://x/y","podcast",2,99])", "<read>"},
      {R"(["r1","k1",0,4,"Intro","","https://x/y","podcast",2])",
       "invalid length 9, expected struct WordpressJourneyResourceDto with 10 elements"},
      {R"(["r1","k1",0,4,"Intro","","https://x/y","podcast",2,99,1])",
       "invalid length 11, expected fewer elements in array"},
  });
  EXPECT_EQ(must_read<WordpressJourneyResourceDto>(R"(["r1","k1",0,4,"Intro","","https://x/y","podcast",2,99])"),
            must_read<WordpressJourneyResourceDto>(kResource));
}

TEST(ResourceLibrary, ReadsItsListAndFailsAsAWhole) {
  const std::string library = "{\"resources\":[" + std::string(kResource) + "]}";
  EXPECT_EQ(round_trip<WordpressJourneyResourcesDto>(library), library);
  EXPECT_EQ(round_trip<WordpressJourneyResourcesDto>("{}"), R"({"resources":[]})");
  // Here the outer array is the record itself in array form with no values, so its only field
  // falls back to an empty list.
  EXPECT_EQ(round_trip<WordpressJourneyResourcesDto>("[]"), R"({"resources":[]})");
  // The outer brackets are the record and the inner ones are its resources field, so this equals
  // the object form with one resource.
  EXPECT_EQ(round_trip<WordpressJourneyResourcesDto>("[[" + std::string(kResource) + "]]"), library);
  expect_errors<WordpressJourneyResourcesDto>({
      {R"({"resources":null})", "invalid type: null, expected a sequence"},
      {R"({"resources":["r"]})", R"(invalid type: string "r", expected struct WordpressJourneyResourceDto)"},
      {R"({"resources":[null]})", "invalid type: null, expected struct WordpressJourneyResourceDto"},
      {"5", "invalid type: integer `5`, expected struct WordpressJourneyResourcesDto"},
  });
  // The first resource is complete and the second lacks updatedAt. The whole library is refused,
  // with the nested error passed on unchanged and no hint of which item failed.
  const std::string second_bad =
      "{\"resources\":[" + std::string(kResource) + "," + with_key(kResource, "updatedAt", "") + "]}";
  EXPECT_EQ(error_of<WordpressJourneyResourcesDto>(second_bad), "missing field `updatedAt`");
}

TEST(RecentUploadRecord, ReadsAndWritesEveryFieldInDeclaredOrder) {
  EXPECT_EQ(round_trip<WordpressJourneyRecentUploadDto>(kUpload), kUpload);
}

TEST(RecentUploadRecord, DefaultsDescriptionAndLastThreeIntegers) {
  std::string bare(kUpload);
  // Each pass takes one more key out of the same text, so all four are missing together by the
  // end.
  for (std::string_view key : {"description", "lessonNumber", "sortOrder", "updatedAt"}) bare = with_key(bare, key, "");
  EXPECT_EQ(round_trip<WordpressJourneyRecentUploadDto>(bare),
            R"({"id":"u1","kind":"meeting_video","label":"Week 3","description":"","url":"https://v",)"
            R"("resourceType":"video","weekNumber":3,"lessonNumber":0,"sortOrder":0,"updatedAt":0})");
  // Lenient covers present values of the wrong type too: each of these reads as "" without an
  // error.
  for (std::string_view value : {"null", "42", "true", "[]", "{}"}) {
    EXPECT_EQ(must_read<WordpressJourneyRecentUploadDto>(with_key(kUpload, "description", value)).description, "")
        << value;
  }
  testing::expect_each_key_required<WordpressJourneyRecentUploadDto>(
      kUpload, {"id", "kind", "label", "url", "resourceType", "weekNumber"});
  EXPECT_EQ(error_of<WordpressJourneyRecentUploadDto>(with_key(with_key(kUpload, "weekNumber", ""), "label", "")),
            "missing field `label`");
  // Defaulted covers only a missing key. A null that is present is still read as an integer and
  // refused, unlike the lenient description.
  EXPECT_EQ(error_of<WordpressJourneyRecentUploadDto>(with_key(kUpload, "lessonNumber", "null")),
            "invalid type: null, expected i64");
}

TEST(RecentUploadRecord, ArrayFormNeedsItsFirstSevenValues) {
  // The length in the message is the zero-based place of the first field that could not be filled,
  // not always the number of values sent. Three values report 4: the lenient description in place
  // 3 does without a value, and the url in place 4 is the first that cannot. Four values fail at
  // that same place.
  expect_errors<WordpressJourneyRecentUploadDto>({
      {R"(["u","k","l",null,"u","t",3])", "<read>"},
      {R"(["u","k","l"])", "invalid length 4, expected struct WordpressJourneyRecentUploadDto with 10 elements"},
      {R"(["u","k","l",""])", "invalid length 4, expected struct WordpressJourneyRecentUploadDto with 10 elements"},
      {R"([])", "invalid length 0, expected struct WordpressJourneyRecentUploadDto with 10 elements"},
      {R"(["u","k","l","","u","t",3,0,0,0,0])", "invalid length 11, expected fewer elements in array"},
  });
  // The 7 in fourth place is dropped as a non-string description, but it still uses up its place,
  // so "u" lands in url.
  auto upload = must_read<WordpressJourneyRecentUploadDto>(R"(["u","k","l",7,"u","t",3])");
  EXPECT_EQ(upload.description, "");
  EXPECT_EQ(upload.updated_at, 0);
}

}  // namespace
}  // namespace fellgrove::journey
