/*
 * Pins how the comment and journal entry records behave as JSON: the exact written text, the
 * defaults, the error messages and the array form. Many cases take a complete sample object,
 * change one key and read the result through the shared helpers. In the error lists "<read>" marks
 * an input that must be read without an error.
 */
#include "journey/records/discussion_records.hpp"

#include <string>

#include <gtest/gtest.h>

#include "journey/records/records_test_helpers.hpp"

namespace fellgrove::journey {
namespace {

using testing::error_of;
using testing::expect_errors;
using testing::must_read;
using testing::round_trip;

// Compared byte for byte with the written text, so the keys stand in schema order and without
// spaces.
constexpr std::string_view kComment =
    R"({"id":"c1","parentId":"p1","cohortId":"k1","weekNumber":3,"authorId":42,"authorName":"Ana",)"
    R"("authorAvatarUrl":"https://a/x.png","body":"Hi","createdAt":1700000000,"replies":[]})";

// lessonNumber and canEdit differ from their defaults here, so a case that removes either key can
// tell the default from the sample's own value.
constexpr std::string_view kJournal =
    R"({"id":"j1","cohortId":"k1","weekNumber":2,"lessonNumber":9,"authorName":"Ana","body":"Text",)"
    R"("emotion":"calm,joy","audioDataUrl":"","audioFileId":"","isPublic":true,"canEdit":true,)"
    R"("createdAt":10,"updatedAt":11})";

// The record objects with one key removed or replaced.
std::string comment_with(std::string_view key, std::string_view value) { return testing::with_key(kComment, key, value); }
// An empty value removes the key. Otherwise the value is JSON text, so a string has to bring its
// own quotes.
std::string journal_with(std::string_view key, std::string_view value) { return testing::with_key(kJournal, key, value); }

TEST(CommentRecord, ReadsEveryFieldAndWritesThemInDeclaredOrder) {
  auto comment = must_read<SeraluneCommentDto>(kComment);
  EXPECT_EQ(comment.id, "c1");
  EXPECT_EQ(comment.parent_id, "p1");
  EXPECT_EQ(comment.author_id, 42);
  EXPECT_EQ(comment.created_at, 1700000000);
  EXPECT_EQ(to_json_reply(comment), kComment);
}

// The input is shuffled and carries an unknown key, x, which is ignored. The output returns to
// schema order with the four defaulted keys filled in: empty parentId and authorAvatarUrl,
// authorId 0 and an empty replies list. A weekNumber of -1 passes because the type is checked, not
// the range.
TEST(CommentRecord, AbsentOptionalKeysTakeDefaultsAndAreWrittenBack) {
  EXPECT_EQ(round_trip<SeraluneCommentDto>(
                R"({"body":"b","createdAt":1,"weekNumber":-1,"cohortId":"k","id":"i","authorName":"n","x":{}})"),
            R"({"id":"i","parentId":"","cohortId":"k","weekNumber":-1,"authorId":0,"authorName":"n",)"
            R"("authorAvatarUrl":"","body":"b","createdAt":1,"replies":[]})");
}

TEST(CommentRecord, NamesEachMissingRequiredKey) {
  testing::expect_each_key_required<SeraluneCommentDto>(
      kComment, {"id", "cohortId", "weekNumber", "authorName", "body", "createdAt"});
  // The first missing key in declared order wins.
  auto object = nlohmann::json::parse(kComment);
  // cohortId is third in the schema and body eighth, so cohortId is the one named, although body
  // sorts before it in the parsed object.
  object.erase("cohortId");
  object.erase("body");
  EXPECT_EQ(error_of<SeraluneCommentDto>(object.dump()), "missing field `cohortId`");
  object = nlohmann::json::parse(kComment);
  // Keys match in their exact case: AuthorName counts as an unknown key and does not stand in for
  // authorName.
  object.erase("authorName");
  object["AuthorName"] = "x";
  EXPECT_EQ(error_of<SeraluneCommentDto>(object.dump()), "missing field `authorName`");
}

TEST(CommentRecord, RefusesWrongTypesIncludingNull) {
  // A default covers an absent key only, so an explicit null for parentId or replies is still an
  // error. Numbers are not converted either: 3.0 is refused although it is whole, and
  // 9223372036854775808 is one above the largest std::int64_t.
  testing::expect_key_errors<SeraluneCommentDto>(kComment, {
      {"id", "5", "invalid type: integer `5`, expected a string"},
      {"parentId", "null", "invalid type: null, expected a string"},
      {"authorName", "null", "invalid type: null, expected a string"},
      {"body", "null", "invalid type: null, expected a string"},
      {"authorAvatarUrl", "[]", "invalid type: sequence, expected a string"},
      {"authorId", R"("42")", R"(invalid type: string "42", expected i64)"},
      {"weekNumber", "3.0", "invalid type: floating point `3.0`, expected i64"},
      {"createdAt", "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"replies", "null", "invalid type: null, expected a sequence"},
      {"replies", "{}", "invalid type: map, expected a sequence"},
      {"replies", "[5]", "invalid type: integer `5`, expected struct SeraluneCommentDto"},
  });
}

// nlohmann::json keeps object keys sorted, so the order in the text does not count: body comes
// before weekNumber, and its 5 is reported first. Wrong values also take precedence over absent
// keys, which is why the null in replies is reported and not the missing cohortId.
TEST(CommentRecord, FirstWrongValueInByteOrderWinsOverMissingKeys) {
  expect_errors<SeraluneCommentDto>({
      {R"({"weekNumber":"3","body":5})", "invalid type: integer `5`, expected a string"},
      {R"({"id":"i","replies":null})", "invalid type: null, expected a sequence"},
  });
}

// inner sits in middle, which sits in the sample comment, giving three levels. inner has no
// replies key, so the nesting ends in a default empty list.
TEST(CommentRecord, RepliesNestAndAnInnerFaultFailsTheOuterComment) {
  const std::string inner = R"({"id":"r2","cohortId":"k","weekNumber":1,"authorName":"c","body":"deep","createdAt":3})";
  const std::string middle = R"({"id":"r1","cohortId":"k","weekNumber":1,"authorName":"b","body":"mid","createdAt":2,)"
                             R"("replies":[)" + inner + "]}";
  auto comment = must_read<SeraluneCommentDto>(comment_with("replies", "[" + middle + "]"));
  ASSERT_EQ(comment.replies.size(), 1u);
  ASSERT_EQ(comment.replies[0].replies.size(), 1u);
  EXPECT_EQ(comment.replies[0].replies[0].body, "deep");
  // The defaulted comparison goes through replies recursively, so this holds only if writing and
  // reading again keep every level intact.
  EXPECT_EQ(must_read<SeraluneCommentDto>(to_json_reply(comment)), comment);

  auto broken = nlohmann::json::parse(middle);
  // The fault lies two levels below the outer comment, yet the expected message is the plain
  // missing field text, with no path to the reply that caused it.
  broken["replies"][0].erase("createdAt");
  // GCC 12 takes the standard library's inlined copy in "literal" + string for an overlapping one
  // (a false -Wrestrict of that compiler).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  EXPECT_EQ(error_of<SeraluneCommentDto>(comment_with("replies", "[" + broken.dump() + "]")),
            "missing field `createdAt`");
#pragma GCC diagnostic pop
}

// For a short array the reported length is the index of the first required value that is missing,
// which can exceed the array's size: in ["i"], index 1 is parentId and takes its default, index 2
// is cohortId and fails, so the message says 2. An array that is too long reports its own size,
// here 11.
TEST(CommentRecord, ArrayFormNeedsItsFirstNineValues) {
  expect_errors<SeraluneCommentDto>({
      {R"(["i","","k",1,0,"n","","b",5])", "<read>"},
      {R"(["i","","k",1,0,"n","","b",5,[]])", "<read>"},
      {R"(["i"])", "invalid length 2, expected struct SeraluneCommentDto with 10 elements"},
      {R"(["i","","k",1,0,"n","","b"])", "invalid length 8, expected struct SeraluneCommentDto with 10 elements"},
      {R"([])", "invalid length 0, expected struct SeraluneCommentDto with 10 elements"},
      {R"(["i","","k",1,0,"n","","b",5,[],0])", "invalid length 11, expected fewer elements in array"},
      {R"("comment")", R"(invalid type: string "comment", expected struct SeraluneCommentDto)"},
  });
  // The object leaves out what the array gives as empty text or 0, so both forms must arrive at
  // the same value.
  EXPECT_EQ(must_read<SeraluneCommentDto>(R"(["i","","k",1,0,"n","","b",5])"),
            must_read<SeraluneCommentDto>(R"({"id":"i","cohortId":"k","weekNumber":1,"authorName":"n","body":"b","createdAt":5})"));
}

TEST(JournalEntryRecord, ReadsEveryFieldAndWritesThemInDeclaredOrder) {
  auto entry = must_read<SeraluneJournalEntryDto>(kJournal);
  EXPECT_EQ(entry.lesson_number, 9);
  EXPECT_TRUE(entry.is_public);
  EXPECT_TRUE(entry.can_edit);
  EXPECT_EQ(to_json_reply(entry), kJournal);
}

// Removing canEdit must turn the sample's true into false, and removing lessonNumber its 9 into 0.
// The other eleven keys are required, including emotion and the audio texts, whose values may be
// empty.
TEST(JournalEntryRecord, DefaultsLessonAndCanEditOnly) {
  auto entry = must_read<SeraluneJournalEntryDto>(journal_with("canEdit", ""));
  EXPECT_FALSE(entry.can_edit);
  entry = must_read<SeraluneJournalEntryDto>(journal_with("lessonNumber", ""));
  EXPECT_EQ(entry.lesson_number, 0);
  testing::expect_each_key_required<SeraluneJournalEntryDto>(
      kJournal, {"id", "cohortId", "weekNumber", "authorName", "body", "emotion", "audioDataUrl", "audioFileId",
                 "isPublic", "createdAt", "updatedAt"});
}

TEST(JournalEntryRecord, RefusesWrongTypes) {
  // A boolean accepts neither 1 nor the text "true". The last row is a bound that must pass: the
  // lowest std::int64_t value is read without an error.
  testing::expect_key_errors<SeraluneJournalEntryDto>(kJournal, {
      {"isPublic", "1", "invalid type: integer `1`, expected a boolean"},
      {"isPublic", R"("true")", R"(invalid type: string "true", expected a boolean)"},
      {"canEdit", "null", "invalid type: null, expected a boolean"},
      {"emotion", "null", "invalid type: null, expected a string"},
      {"lessonNumber", "1.5", "invalid type: floating point `1.5`, expected i64"},
      {"updatedAt", "-9223372036854775808", "<read>"},
  });
}

// canEdit at index 10 has a default, but createdAt and updatedAt follow it and are required, so
// the array cannot be shortened. With twelve values the missing one is updatedAt at index 12, and
// the message says 12.
TEST(JournalEntryRecord, ArrayFormNeedsAllThirteenValues) {
  expect_errors<SeraluneJournalEntryDto>({
      {R"(["j","k",2,9,"A","T","","","",true,true,10,11])", "<read>"},
      {R"(["j","k",2,9,"A","T","","","",true,true,10])",
       "invalid length 12, expected struct SeraluneJournalEntryDto with 13 elements"},
      {R"(["j","k",2,9,"A","T","","","",true,true,10,11,0])", "invalid length 14, expected fewer elements in array"},
      {"4", "invalid type: integer `4`, expected struct SeraluneJournalEntryDto"},
  });
  EXPECT_EQ(must_read<SeraluneJournalEntryDto>(R"(["j1","k1",2,9,"Ana","Text","calm,joy","","",true,true,10,11])"),
            must_read<SeraluneJournalEntryDto>(kJournal));
}

}  // namespace
}  // namespace fellgrove::journey
