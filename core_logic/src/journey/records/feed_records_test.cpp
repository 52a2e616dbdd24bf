/*
 * Pins the JSON behaviour of feed items and of the whole feed page, with stress on the difference
 * between lenient and strict keys. The item cases vary two samples, one complete and one with the
 * required keys alone. The page cases then embed those samples in lists and follow an item's fault
 * up to the message that the response parser returns. As in the other record tests, "<read>" marks
 * an input that must be read without an error.
 */
#include "journey/records/feed_records.hpp"

#include <string>

#include <gtest/gtest.h>

#include "journey/records/parse_orlendel_response.hpp"
#include "journey/records/records_test_helpers.hpp"

namespace fellgrove::journey {
namespace {

using testing::error_of;
using testing::expect_errors;
using testing::must_read;
using testing::round_trip;
using testing::with_key;

// Fills all eighteen keys in schema order and without spaces, since the round trip has to return
// exactly this text. The nested reply spells out its defaulted keys for the same reason: the
// writer would add them.
constexpr std::string_view kItem =
    R"({"id":"journal-7","kind":"journal","title":"","parentId":"p","authorId":12,"authorName":"Ana",)"
    R"("authorAvatarUrl":"https://a","body":"Hello #L12","tag":"gratitude","cohortId":"k1","weekNumber":2,)"
    R"("lessonNumber":12,"createdAt":1700000000,"permalink":"https://site/p/7","canEdit":true,)"
    R"("replies":[{"id":"r","parentId":"journal-7","cohortId":"k1","weekNumber":2,"authorId":0,"authorName":"Bo",)"
    R"("authorAvatarUrl":"","body":"Yes","createdAt":1700000001,"replies":[]}],)"
    R"("audioDataUrl":"data:audio/mp4;base64,AAAA","audioFileId":"f9"})";

// Holds just the nine required keys, so whatever else appears after a round trip comes from
// defaults.
constexpr std::string_view kBareItem =
    R"({"id":"admin-post-1","kind":"admin","title":"T","authorName":"Team","body":"B","cohortId":"k1",)"
    R"("weekNumber":1,"createdAt":5,"permalink":"https://site/p/1"})";

TEST(FeedItemRecord, ReadsAndWritesEveryFieldInDeclaredOrder) {
  EXPECT_EQ(round_trip<WordpressJourneyFeedItemDto>(kItem), kItem);
}

TEST(FeedItemRecord, AbsentOptionalKeysAreWrittenWithTheirDefaults) {
  EXPECT_EQ(round_trip<WordpressJourneyFeedItemDto>(kBareItem),
            R"({"id":"admin-post-1","kind":"admin","title":"T","parentId":"","authorId":0,"authorName":"Team",)"
            R"("authorAvatarUrl":"","body":"B","tag":"","cohortId":"k1","weekNumber":1,"lessonNumber":0,)"
            R"("createdAt":5,"permalink":"https://site/p/1","canEdit":false,"replies":[],"audioDataUrl":"",)"
            R"("audioFileId":""})");
}

TEST(FeedItemRecord, LenientTextsTurnAnyOtherValueIntoEmptyText) {
  // Five keys times five values make 25 items, and each must be read without an error, whether the
  // value is null, a number, a boolean, a list or an object.
  for (std::string_view key : {"tag", "parentId", "authorAvatarUrl", "audioDataUrl", "audioFileId"}) {
    for (std::string_view value : {"null", "3", "true", "[1]", R"({"a":1})"}) {
      auto item = must_read<WordpressJourneyFeedItemDto>(with_key(kItem, key, value));
      const std::string written = to_json_reply(item);
      // GCC 12 takes the standard library's inlined copy in "literal" + string for an overlapping
      // one (a false -Wrestrict of that compiler).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
      EXPECT_NE(written.find("\"" + std::string(key) + "\":\"\""), std::string::npos) << key << "=" << value;
#pragma GCC diagnostic pop
    }
  }
}

TEST(FeedItemRecord, NamesEachMissingRequiredKeyInDeclaredOrder) {
  testing::expect_each_key_required<WordpressJourneyFeedItemDto>(
      kBareItem, {"id", "kind", "title", "authorName", "body", "cohortId", "weekNumber", "createdAt", "permalink"});
  // Both permalink and kind are removed. kind is second in the schema and permalink fourteenth, so
  // kind is the one named.
  EXPECT_EQ(error_of<WordpressJourneyFeedItemDto>(with_key(with_key(kBareItem, "permalink", ""), "kind", "")),
            "missing field `kind`");
}

TEST(FeedItemRecord, RefusesWrongTypesInStrictFields) {
  // Unlike the lenient texts, these keys refuse null even where a default exists, as authorId,
  // lessonNumber and replies show. In the last row the reply lacks several keys; parentId has a
  // default and is passed over, so cohortId is the first one reported.
  testing::expect_key_errors<WordpressJourneyFeedItemDto>(kItem, {
      {"id", "12", "invalid type: integer `12`, expected a string"},
      {"title", "null", "invalid type: null, expected a string"},
      {"body", "null", "invalid type: null, expected a string"},
      {"authorName", "null", "invalid type: null, expected a string"},
      {"permalink", "null", "invalid type: null, expected a string"},
      {"authorId", "null", "invalid type: null, expected i64"},
      {"lessonNumber", "null", "invalid type: null, expected i64"},
      {"createdAt", "12.5", "invalid type: floating point `12.5`, expected i64"},
      {"createdAt", "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"weekNumber", R"("2")", R"(invalid type: string "2", expected i64)"},
      {"canEdit", "1", "invalid type: integer `1`, expected a boolean"},
      {"canEdit", R"("true")", R"(invalid type: string "true", expected a boolean)"},
      {"replies", "null", "invalid type: null, expected a sequence"},
      {"replies", "{}", "invalid type: map, expected a sequence"},
      {"replies", R"([{"id":"r"}])", "missing field `cohortId`"},
  });
  // No range is checked: a negative week is kept as it came.
  EXPECT_EQ(must_read<WordpressJourneyFeedItemDto>(with_key(kItem, "weekNumber", "-1")).week_number, -1);
  // The sample's canEdit is true. With that key gone, CanEdit differs in case and is ignored, so
  // the member falls back to false.
  auto item = must_read<WordpressJourneyFeedItemDto>(with_key(with_key(kItem, "canEdit", ""), "CanEdit", "true"));
  EXPECT_FALSE(item.can_edit);
}

TEST(FeedItemRecord, ArrayFormNeedsItsFirstFourteenValues) {
  // Ends at permalink, the last required entry. Empty texts and zeros fill the optional slots in
  // between, since an array cannot skip a position.
  const std::string fourteen = R"(["i","admin","T","",0,"A","","B","","k",1,0,5,"https://p"])";
  auto item = must_read<WordpressJourneyFeedItemDto>(fourteen);
  EXPECT_EQ(item.permalink, "https://p");
  EXPECT_TRUE(item.replies.empty());
  // With four values, index 4 is authorId and takes its default, while index 5 is authorName and
  // is required, hence length 5 in the message. The row with nulls passes because each null falls
  // on a lenient text.
  expect_errors<WordpressJourneyFeedItemDto>({
      {R"(["i","admin","T",""])", "invalid length 5, expected struct WordpressJourneyFeedItemDto with 18 elements"},
      {R"(["i","admin","T","",0,"A","","B","","k",1,0,5])",
       "invalid length 13, expected struct WordpressJourneyFeedItemDto with 18 elements"},
      {R"(["i","admin","T",null,0,"A",null,"B",null,"k",1,0,5,"p",false,[],null,null])", "<read>"},
      {R"(["i","admin","T","",0,"A","","B","","k",1,0,5,"p",false,[],"","",0])",
       "invalid length 19, expected fewer elements in array"},
      {"12", "invalid type: integer `12`, expected struct WordpressJourneyFeedItemDto"},
  });
}

TEST(FeedRecord, ReadsAndWritesItsTwoLists) {
  // Spells out every key in the order it is written, because the feed below must come back
  // unchanged.
  const std::string upload = R"({"id":"u","kind":"resource","label":"L","description":"","url":"https://u",)"
                             R"("resourceType":"pdf","weekNumber":1,"lessonNumber":0,"sortOrder":0,"updatedAt":0})";
  const std::string feed = "{\"items\":[" + std::string(kItem) + "],\"recentUploads\":[" + upload + "]}";
  EXPECT_EQ(round_trip<WordpressJourneyFeedDto>(feed), feed);
  EXPECT_EQ(round_trip<WordpressJourneyFeedDto>("{}"), R"({"items":[],"recentUploads":[]})");
  EXPECT_EQ(round_trip<WordpressJourneyFeedDto>("{\"items\":[" + std::string(kItem) + "]}"),
            "{\"items\":[" + std::string(kItem) + "],\"recentUploads\":[]}");
  // An empty array is the array form of the page with both lists left out, so it gives the same
  // result as an empty object.
  EXPECT_EQ(round_trip<WordpressJourneyFeedDto>("[]"), R"({"items":[],"recentUploads":[]})");
  // The outer brackets are the page in array form and the inner ones its first value, items.
  // recentUploads has no value and stays empty.
  EXPECT_EQ(must_read<WordpressJourneyFeedDto>("[[" + std::string(kBareItem) + "]]").items.size(), 1u);
}

TEST(FeedRecord, OneBadItemFailsTheWholeFeedUnderItsLabel) {
  // Two good items come before one without permalink. The expected result is an error and not a
  // page with the two good ones, and the message carries the caller's label, "journey feed", but
  // no position of the bad item.
  const std::string feed = "{\"items\":[" + std::string(kBareItem) + "," + std::string(kBareItem) + "," +
                           with_key(kBareItem, "permalink", "") + "]}";
  auto result = parse_orlendel_response<WordpressJourneyFeedDto>(nlohmann::json::parse(feed), "journey feed");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "Invalid Orlendel journey feed response: missing field `permalink`");
  // An upload is held to its own schema in the same way: one that has only an id fails the page.
  expect_errors<WordpressJourneyFeedDto>({
      {R"({"items":null})", "invalid type: null, expected a sequence"},
      {R"({"recentUploads":null})", "invalid type: null, expected a sequence"},
      {R"({"recentUploads":[{"id":"u"}]})", "missing field `kind`"},
      {R"("feed")", R"(invalid type: string "feed", expected struct WordpressJourneyFeedDto)"},
  });
}

}  // namespace
}  // namespace fellgrove::journey
