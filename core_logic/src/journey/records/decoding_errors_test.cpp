// What the member and the log read when a partner reply does not fit its record: the decoding
// step's text with the reading error exactly as the records' reader gives it, naming no place,
// for each kind of reading error in each record family, however deep the value that did not fit
// lies, and alike whether the reply is read from its JSON value or straight from its text.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "journey/records/discussion_records.hpp"
#include "journey/records/feed_records.hpp"
#include "journey/records/member_records.hpp"
#include "journey/records/message_records.hpp"
#include "journey/records/parse_orlendel_response.hpp"
#include "journey/records/resource_records.hpp"
#include "journey/records/week_records.hpp"
#include "support/core_error.hpp"
#include "support/json_text.hpp"
#include "support/record_text_reading.hpp"

namespace fellgrove::journey {
namespace {

// Folds a result into one string so that the two ways of reading can be compared with ==. A body
// that reads without error becomes "<read>", which equals no expected text, since those all begin
// with "Internal error: ". A case that is accepted by mistake therefore fails visibly.
template <class R>
std::string answer_text(const fellgrove::Result<R>& outcome) {
  return outcome ? std::string("<read>") : fellgrove::fmt_core_error(outcome.error());
}

// The error text the decoding step gives for `body` read as R under `label`, when both ways of
// reading it agree; otherwise both texts.
template <class R>
std::string decoding_error(std::string_view label, std::string_view body) {
  // The body has to be valid JSON even though it does not fit the record. A slip in the table's
  // own JSON comes back as "not JSON: ..." and so is not mistaken for a reading error.
  auto value = fellgrove::json::parse_outside_json(body);
  if (!value) return "not JSON: " + value.error();
  // The parsed value is given away here. The second way starts again from `body`, so the two
  // readings share no state and their agreement means something.
  const std::string by_value = answer_text(parse_orlendel_response<R>(std::move(*value), label));
  // Starts empty and is filled by read_orlendel_reply_text. It may be dereferenced only after that
  // call has returned true.
  std::optional<records::RecordReading<R>> kept;
  // False stands for text that is not JSON. A record that does not fit is no failure at this
  // point: it travels inside `kept` and becomes an error only when parse_orlendel_response takes
  // the reading.
  if (!read_orlendel_reply_text<R>(body, kept)) return "not JSON as text";
  // The same decoding step as above, now given a finished reading instead of a JSON value, and
  // under the same label, so any difference between the texts comes from the reading.
  const std::string by_text = answer_text(parse_orlendel_response<R>(std::move(*kept), label));
  // On agreement the single text is returned and compared with the expected one. On disagreement
  // the result has the form "by value: X; by text: Y", which matches no expected text, so the case
  // fails and the failure message shows both.
  return by_value == by_text ? by_value : "by value: " + by_value + "; by text: " + by_text;
}

// One row of the table. Every decoding_error<R> has the same signature whatever R is, so a plain
// function pointer lets rows for different record types share one array. The views point at string
// literals or at the constants below, so they stay valid for the whole test.
struct DecodingCase {
  std::string (*decode)(std::string_view label, std::string_view body);
  // Part of the row because the record type does not determine it: SeraluneCommentDto, for
  // example, is read both as "discussion" and as "updated discussion post", and the label has to
  // show up in the error.
  std::string_view label;
  std::string_view body;
  // Only the reader's own part of the message; the loop at the end puts the fixed wording and the
  // label in front of it.
  std::string_view reading_error;
};

// The number is 2^63, one more than the largest signed 64-bit value, 9223372036854775807. It is
// valid JSON and an integer, so only the range can make it fail. The table places it at several
// depths, from a list of lesson numbers to a reply within a reply, and expects this same text each
// time.
constexpr std::string_view kPastI64 = "invalid value: integer `9223372036854775808`, expected i64";
// For records of ten elements that are given eleven. A list that is too long is reported without
// the record's name, while one that is too short names it: nine elements for a resource give
// "invalid length 9, expected struct WordpressJourneyResourceDto with 10 elements".
constexpr std::string_view kElevenElements = "invalid length 11, expected fewer elements in array";

// The rows cover wrong types, integers out of range, missing fields, and arrays that are too short
// or too long. A value that does not fit is reported before missing fields are, so a body can
// carry just the field under test: {"isMuted":null} lacks the rest of the member, yet the null is
// what gets reported. A new row can be kept equally small, but a row for a missing field needs the
// fields that would be reported ahead of it.
TEST(DecodingStep, ReadingErrorsNameNoPlaceInAnyRecordFamily) {
  // In an array that is too short, the reported length can exceed the number of elements given,
  // because places that may be left out are counted until one is reached that may not. The reply
  // ["r"] has one element and gives 2; the message with six elements gives 9. In the last row the
  // group has its proper ten elements, and the reported length 10 belongs to the student inside
  // it, whose record takes nine.
  const DecodingCase cases[] = {
      // The week and its meeting video, lesson completions and resources.
      {decoding_error<WordpressJourneyWeekDto>, "journey week",
       R"({"discussions":[{"id":"b","body":null}],"journals":[]})",
       "invalid type: null, expected a string"},
      {decoding_error<WordpressJourneyWeekDto>, "journey week",
       R"({"discussions":[],"journals":[],"completedLessonNumbers":[1,9223372036854775808]})", kPastI64},
      {decoding_error<WordpressJourneyWeekDto>, "journey week", R"({"discussions":[],"journals":[{"id":"j"}]})",
       "missing field `cohortId`"},
      {decoding_error<WordpressJourneyWeekDto>, "journey week",
       R"({"discussions":[],"journals":[],"meetingVideo":["v","k",1]})",
       "invalid length 3, expected struct WordpressJourneyMeetingVideoDto with 6 elements"},
      {decoding_error<WordpressJourneyWeekDto>, "journey week",
       R"({"discussions":[],"journals":[],"resources":[["r","k",1,0,"t","d","u","pdf",0,0,0]]})", kElevenElements},
      {decoding_error<WordpressJourneyMeetingVideoDto>, "journey meeting video", R"({"weekNumber":1.5})",
       "invalid type: floating point `1.5`, expected i64"},
      {decoding_error<WordpressJourneyLessonCompletionDto>, "journey lesson completion", "[5]",
       "invalid length 1, expected struct WordpressJourneyLessonCompletionDto with 2 elements"},
      {decoding_error<WordpressJourneyLessonCompletionDto>, "journey lesson completion", "[5,true,0]",
       "invalid length 3, expected fewer elements in array"},
      // Discussion posts with their replies, and journal entries.
      {decoding_error<SeraluneCommentDto>, "discussion",
       R"({"id":"c","cohortId":"k","weekNumber":1,"authorName":"A","body":"b","createdAt":1,"replies":[{"id":5}]})",
       "invalid type: integer `5`, expected a string"},
      {decoding_error<SeraluneCommentDto>, "updated discussion post",
       R"({"id":"c","replies":[{"replies":[{"createdAt":9223372036854775808}]}]})", kPastI64},
      {decoding_error<SeraluneCommentDto>, "discussion", R"({"replies":[{"id":"r"}]})", "missing field `cohortId`"},
      {decoding_error<SeraluneCommentDto>, "discussion", R"({"replies":[["r"]]})",
       "invalid length 2, expected struct SeraluneCommentDto with 10 elements"},
      {decoding_error<SeraluneCommentDto>, "discussion", R"({"replies":[["r","","k",1,0,"A","","b",1,[],0]]})",
       kElevenElements},
      {decoding_error<SeraluneJournalEntryDto>, "journal entry", R"({"id":"j","isPublic":1})",
       "invalid type: integer `1`, expected a boolean"},
      {decoding_error<SeraluneJournalEntryDto>, "updated journal entry", R"({"id":"j","emotion":"calm"})",
       "missing field `cohortId`"},
      {decoding_error<SeraluneJournalEntryDto>, "journal entry", R"(["j","k",1,0,"A","b","happy","","",false,false,1])",
       "invalid length 12, expected struct SeraluneJournalEntryDto with 13 elements"},
      // The feed, its posts with their replies, and its recent uploads.
      {decoding_error<WordpressJourneyFeedDto>, "journey feed", R"({"items":[{"replies":[{"weekNumber":"3"}]}]})",
       R"(invalid type: string "3", expected i64)"},
      {decoding_error<WordpressJourneyFeedDto>, "journey feed",
       R"({"recentUploads":[{"sortOrder":9223372036854775808}]})",
       kPastI64},
      {decoding_error<WordpressJourneyFeedDto>, "journey feed", R"({"items":[{"id":"a","kind":"b"}]})",
       "missing field `title`"},
      {decoding_error<WordpressJourneyFeedDto>, "journey feed", R"({"items":[["a","b","c",""]]})",
       "invalid length 5, expected struct WordpressJourneyFeedItemDto with 18 elements"},
      {decoding_error<WordpressJourneyFeedDto>, "journey feed", R"({"recentUploads":[["u","k","L"]]})",
       "invalid length 4, expected struct WordpressJourneyRecentUploadDto with 10 elements"},
      {decoding_error<WordpressJourneyFeedDto>, "journey feed", "[[],[],[]]",
       "invalid length 3, expected fewer elements in array"},
      {decoding_error<WordpressJourneyFeedItemDto>, "updated journey feed post", R"({"canEdit":"yes"})",
       R"(invalid type: string "yes", expected a boolean)"},
      // The resource library and one resource.
      {decoding_error<WordpressJourneyResourcesDto>, "journey resources", R"({"resources":[null]})",
       "invalid type: null, expected struct WordpressJourneyResourceDto"},
      {decoding_error<WordpressJourneyResourcesDto>, "journey resources",
       R"({"resources":[{"sortOrder":9223372036854775808}]})",
       kPastI64},
      {decoding_error<WordpressJourneyResourcesDto>, "journey resources", R"({"resources":[{"id":"r"}]})",
       "missing field `cohortId`"},
      {decoding_error<WordpressJourneyResourcesDto>, "journey resources",
       R"({"resources":[["r","k",1,0,"t","d","u","pdf",0]]})",
       "invalid length 9, expected struct WordpressJourneyResourceDto with 10 elements"},
      {decoding_error<WordpressJourneyResourcesDto>, "journey resources",
       R"({"resources":[["r","k",1,0,"t","d","u","pdf",0,0,0]]})", kElevenElements},
      {decoding_error<WordpressJourneyResourceDto>, "journey resource", R"({"id":7})",
       "invalid type: integer `7`, expected a string"},
      // Messages, read receipts and reports.
      {decoding_error<WordpressJourneyMessagesDto>, "journey messages",
       R"({"currentUserId":2,"messages":[{"senderId":"7"}]})",
       R"(invalid type: string "7", expected i64)"},
      {decoding_error<WordpressJourneyMessagesDto>, "journey messages",
       R"({"currentUserId":2,"messages":[{"readAt":9223372036854775808}]})", kPastI64},
      {decoding_error<WordpressJourneyMessagesDto>, "journey messages",
       R"({"currentUserId":2,"messages":[{"id":"m"}]})",
       "missing field `cohortId`"},
      {decoding_error<WordpressJourneyMessagesDto>, "journey messages",
       R"({"currentUserId":2,"messages":[["m","k",1,"A",0,"B"]]})",
       "invalid length 9, expected struct WordpressJourneyMessageDto with 12 elements"},
      {decoding_error<WordpressJourneyMessagesDto>, "journey messages",
       R"({"currentUserId":2,"messages":[["m","k",1,"A",0,"B","","","","b",1,0,0]]})",
       "invalid length 13, expected fewer elements in array"},
      {decoding_error<WordpressJourneyMessagesDto>, "journey messages", "[]",
       "invalid length 0, expected struct WordpressJourneyMessagesDto with 2 elements"},
      {decoding_error<WordpressJourneyMessageDto>, "journey message", R"({"id":1})",
       "invalid type: integer `1`, expected a string"},
      {decoding_error<WordpressJourneyMessageReadDto>, "journey message read receipt", R"({"marked":true})",
       "invalid type: boolean `true`, expected i64"},
      {decoding_error<WordpressJourneyReportDto>, "journey content report",
       R"({"id":"r","targetKind":"k","targetId":"t","cohortId":"c","createdAt":1})", "missing field `weekNumber`"},
      {decoding_error<WordpressJourneyReportDto>, "journey content report", R"(["r","k","t"])",
       "invalid length 3, expected struct WordpressJourneyReportDto with 6 elements"},
      // Members and study groups with their members.
      {decoding_error<WordpressJourneyMembersDto>, "journey members", R"({"members":[{"bioLines":["a",1]}]})",
       "invalid type: integer `1`, expected a string"},
      {decoding_error<WordpressJourneyMembersDto>, "journey members", R"({"members":[{"id":9223372036854775808}]})",
       kPastI64},
      {decoding_error<WordpressJourneyMembersDto>, "journey members", R"({"members":[{"id":1}]})",
       "missing field `displayName`"},
      {decoding_error<WordpressJourneyMembersDto>, "journey members", R"({"members":[[1]]})",
       "invalid length 1, expected struct WordpressJourneyMemberDto with 9 elements"},
      {decoding_error<WordpressJourneyMembersDto>, "journey members",
       R"({"members":[[1,"A",[],"",false,"",[],false,false,0]]})",
       "invalid length 10, expected fewer elements in array"},
      {decoding_error<WordpressJourneyMemberDto>, "journey member mute state", R"({"isMuted":null})",
       "invalid type: null, expected a boolean"},
      {decoding_error<WordpressJourneyStudyGroupsDto>, "journey study groups",
       R"({"currentUserId":1,"isAdmin":false,"groups":[{"students":[{"isAdmin":"no"}]}]})",
       R"(invalid type: string "no", expected a boolean)"},
      {decoding_error<WordpressJourneyStudyGroupsDto>, "deleted journey study group",
       R"({"currentUserId":1,"isAdmin":false,"groups":[{"leaderIds":[9223372036854775808]}]})", kPastI64},
      {decoding_error<WordpressJourneyStudyGroupsDto>, "journey study groups",
       R"({"currentUserId":1,"isAdmin":false,"groups":[{"id":"g","cohortId":"k","number":1}]})",
       "missing field `name`"},
      {decoding_error<WordpressJourneyStudyGroupsDto>, "journey study group assignments",
       R"({"currentUserId":1,"isAdmin":false,"groups":[["g","k",1]]})",
       "invalid length 3, expected struct WordpressJourneyStudyGroupDto with 10 elements"},
      {decoding_error<WordpressJourneyStudyGroupsDto>, "journey study groups", "[1]",
       "invalid length 1, expected struct WordpressJourneyStudyGroupsDto with 4 elements"},
      {decoding_error<WordpressJourneyStudyGroupDto>, "journey study group",
       R"(["g","k",1,"N","",[],[],[],[[1,"A",[],"",false,"",[],false,false,0]],0])",
       "invalid length 10, expected fewer elements in array"},
  };
  // EXPECT_EQ does not stop the test, so one run shows every row that fails.
  for (const auto& c : cases) {
    // The whole text is compared, so a field path, line or column added anywhere in the message
    // would fail the row. The body is printed on failure because many rows share a label, which
    // alone would not tell them apart.
    EXPECT_EQ(c.decode(c.label, c.body),
              "Internal error: Invalid Orlendel " + std::string(c.label) + " response: " + std::string(c.reading_error))
        << c.body;
  }
}

}  // namespace
}  // namespace fellgrove::journey
