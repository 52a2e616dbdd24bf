/*
 * Pins the JSON form of messages, message lists, read receipts and reports, with exact error
 * texts. A compact sample in declared key order is altered by with_key, then read with must_read
 * or sent through round_trip for a character-by-character comparison. In the error tables "<read>"
 * stands for an input that must be accepted. The samples and expected texts have to change
 * together with the schema tables.
 */
#include "journey/records/message_records.hpp"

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

// A group message: the recipient is 0 with no name, and the study-group fields are filled. Both
// must come back unchanged, not be treated as missing.
constexpr std::string_view kMessage =
    R"({"id":"m1","cohortId":"k1","senderId":7,"senderName":"Ana","recipientId":0,"recipientName":"",)"
    R"("recipientType":"group","studyGroupId":"g1","studyGroupName":"Circle","body":"See you","createdAt":100,)"
    R"("readAt":0})";

TEST(MessageRecord, ReadsAndWritesEveryFieldInDeclaredOrder) {
  EXPECT_EQ(round_trip<WordpressJourneyMessageDto>(kMessage), kMessage);
}

// Covers the two kinds of optional text. recipientType falls back to "direct" only when its key is
// absent; the study-group texts become empty when absent or of the wrong type.
TEST(MessageRecord, RecipientTypeDefaultsToDirectAndGroupTextsToEmpty) {
  std::string bare(kMessage);
  // Takes the three optional keys out one after another, each pass working on the result of the
  // one before.
  for (std::string_view key : {"recipientType", "studyGroupId", "studyGroupName"}) bare = with_key(bare, key, "");
  EXPECT_EQ(round_trip<WordpressJourneyMessageDto>(bare),
            R"({"id":"m1","cohortId":"k1","senderId":7,"senderName":"Ana","recipientId":0,"recipientName":"",)"
            R"("recipientType":"direct","studyGroupId":"","studyGroupName":"","body":"See you","createdAt":100,)"
            R"("readAt":0})");
  EXPECT_EQ(must_read<WordpressJourneyMessageDto>(with_key(kMessage, "recipientType", R"("")")).recipient_type, "");
  // The value is not normalised: "GROUP" keeps its capitals, so comparing it with "group" would
  // fail.
  EXPECT_EQ(must_read<WordpressJourneyMessageDto>(with_key(kMessage, "recipientType", R"("GROUP")")).recipient_type,
            "GROUP");
  // A number is dropped, not turned into text: 12 gives an empty id, while the quoted "12" checked
  // after the loop is kept.
  for (std::string_view value : {"null", "12", R"({"id":1})"}) {
    EXPECT_EQ(must_read<WordpressJourneyMessageDto>(with_key(kMessage, "studyGroupId", value)).study_group_id, "");
  }
  EXPECT_EQ(must_read<WordpressJourneyMessageDto>(with_key(kMessage, "studyGroupId", R"("12")")).study_group_id, "12");
}

TEST(MessageRecord, RequiresEveryOtherKey) {
  testing::expect_each_key_required<WordpressJourneyMessageDto>(
      kMessage, {"id", "cohortId", "senderId", "senderName", "recipientId", "recipientName", "body", "createdAt",
                 "readAt"});
  // recipientType is optional yet strict, so null is an error here, unlike for the study-group
  // texts. 18446744073709551615 is the largest unsigned 64-bit value and does not fit the signed
  // field.
  testing::expect_key_errors<WordpressJourneyMessageDto>(kMessage, {
      {"recipientType", "null", "invalid type: null, expected a string"},
      {"readAt", "null", "invalid type: null, expected i64"},
      {"senderId", R"("7")", R"(invalid type: string "7", expected i64)"},
      {"id", "1", "invalid type: integer `1`, expected a string"},
      {"createdAt", "18446744073709551615", "invalid value: integer `18446744073709551615`, expected i64"},
  });
}

// Six elements fill positions 0 to 5, and positions 6 to 8 take defaults. The reader then lacks
// body at position 9 and reports length 9. With five elements it already stops at recipientName,
// position 5.
TEST(MessageRecord, ArrayFormDefaultsPositionsSixToEight) {
  expect_errors<WordpressJourneyMessageDto>({
      {R"(["m","k",1,"A",2,"B"])", "invalid length 9, expected struct WordpressJourneyMessageDto with 12 elements"},
      {R"(["m","k",1,"A",2])", "invalid length 5, expected struct WordpressJourneyMessageDto with 12 elements"},
      {R"(["m","k",1,"A",2,"B","direct","","","hi",1,0])", "<read>"},
      {R"(["m","k",1,"A",2,"B","direct","","","hi",1,0,9])", "invalid length 13, expected fewer elements in array"},
      {"true", "invalid type: boolean `true`, expected struct WordpressJourneyMessageDto"},
  });
}

TEST(MessagesRecord, ListsMessagesAndFailsAsAWhole) {
  const std::string messages = "{\"currentUserId\":7,\"messages\":[" + std::string(kMessage) + "]}";
  EXPECT_EQ(round_trip<WordpressJourneyMessagesDto>(messages), messages);
  EXPECT_EQ(round_trip<WordpressJourneyMessagesDto>(R"({"currentUserId":7})"), R"({"currentUserId":7,"messages":[]})");
  EXPECT_EQ(round_trip<WordpressJourneyMessagesDto>("[7]"), R"({"currentUserId":7,"messages":[]})");
  // The third row puts a valid message before one without a body, which shows that the good one is
  // not kept. The temporary strings behind c_str() last only until this call ends.
  expect_errors<WordpressJourneyMessagesDto>({
      {R"({"currentUserId":7,"messages":null})", "invalid type: null, expected a sequence"},
      {("{\"messages\":[" + std::string(kMessage) + "]}").c_str(), "missing field `currentUserId`"},
      {("{\"currentUserId\":7,\"messages\":[" + std::string(kMessage) + "," + with_key(kMessage, "body", "") + "]}")
           .c_str(),
       "missing field `body`"},
      {R"({"currentUserId":7,"messages":[3]})", "invalid type: integer `3`, expected struct WordpressJourneyMessageDto"},
      {"[]", "invalid length 0, expected struct WordpressJourneyMessagesDto with 2 elements"},
      {"null", "invalid type: null, expected struct WordpressJourneyMessagesDto"},
  });
}

// The keys are given in reverse to show that reading does not depend on their order, while writing
// does follow the declared one.
TEST(MessageReadRecord, AllFourIntegersAreRequired) {
  EXPECT_EQ(round_trip<WordpressJourneyMessageReadDto>(R"({"readAt":0,"marked":3,"partnerId":9,"currentUserId":7})"),
            R"({"currentUserId":7,"partnerId":9,"marked":3,"readAt":0})");
  // The third row lacks both currentUserId and readAt; the message names currentUserId because it
  // is declared first.
  expect_errors<WordpressJourneyMessageReadDto>({
      {R"({"currentUserId":7,"partnerId":9,"marked":true,"readAt":0})", "invalid type: boolean `true`, expected i64"},
      {R"({"currentUserId":7,"partnerId":9,"readAt":0})", "missing field `marked`"},
      {R"({"partnerId":9,"marked":1})", "missing field `currentUserId`"},
      {"[7,9,3,0]", "<read>"},
      {"[7,9,3]", "invalid length 3, expected struct WordpressJourneyMessageReadDto with 4 elements"},
      {"[7,9,3,0,1]", "invalid length 5, expected fewer elements in array"},
  });
}

// The unknown "reason" key is dropped, so it does not come back in the written report. "whisper"
// and "discussion" both pass as target kinds.
TEST(ReportRecord, AllSixFieldsAreRequired) {
  constexpr std::string_view report =
      R"({"id":"rep1","targetKind":"whisper","targetId":"m1","cohortId":"k1","weekNumber":0,"createdAt":12})";
  EXPECT_EQ(round_trip<WordpressJourneyReportDto>(with_key(report, "reason", R"("spam")")), report);
  testing::expect_each_key_required<WordpressJourneyReportDto>(
      report, {"id", "targetKind", "targetId", "cohortId", "weekNumber", "createdAt"});
  // Five elements leave createdAt, position 5, unfilled, and as a required field it has no
  // default.
  expect_errors<WordpressJourneyReportDto>({
      {with_key(report, "targetId", "5").c_str(), "invalid type: integer `5`, expected a string"},
      {R"(["rep1","discussion","d1","k1",2])", "invalid length 5, expected struct WordpressJourneyReportDto with 6 elements"},
      {R"(["rep1","discussion","d1","k1",2,12])", "<read>"},
  });
}

}  // namespace
}  // namespace fellgrove::journey
