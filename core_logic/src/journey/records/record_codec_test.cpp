// The generic rules that every record follows: found texts, integer ranges, lenient texts, the
// decoding step's two errors, the reply escaping and the nesting bound.
#include "journey/records/record_codec.hpp"

#include <limits>

#include <gtest/gtest.h>

#include "journey/records/feed_records.hpp"
#include "journey/records/parse_orlendel_response.hpp"
#include "journey/records/records_test_helpers.hpp"
#include "journey/records/week_records.hpp"
#include "support/json_text.hpp"

namespace fellgrove::journey {
namespace {

using nlohmann::json;
using testing::error_of;
using testing::expect_errors;

// The texts pinned here end up inside the reading errors checked further down, so a change of
// wording in found_text breaks those tables as well. Scalars are shown with their value, while an
// array or object is named only by its kind, without its content.
TEST(FoundText, DescribesEveryJsonKind) {
  struct Case {
    json value;
    std::string_view text;
  };
  // Most numbers are parsed from text so that they take the storage the parser gives them: 5
  // unsigned, -5 signed, 3.0 floating. 18446744073709551615 is the largest unsigned 64-bit value
  // and still counts as an integer. The row with escapes shows quotes, backslashes, newline,
  // carriage return and tab written back in escaped form.
  const Case cases[] = {
      {json(nullptr), "null"},
      {json(true), "boolean `true`"},
      {json(false), "boolean `false`"},
      {json::parse("5"), "integer `5`"},
      {json::parse("-5"), "integer `-5`"},
      {json::parse("18446744073709551615"), "integer `18446744073709551615`"},
      {json::parse("2.5"), "floating point `2.5`"},
      {json::parse("3.0"), "floating point `3.0`"},
      {json::parse("\"a \\\"q\\\" \\\\ \\n\\r\\t\""), R"(string "a \"q\" \\ \n\r\t")"},
      {json::parse("\"\""), R"(string "")"},
      {json::array(), "sequence"},
      {json::object(), "map"},
  };
  for (const auto& c : cases) EXPECT_EQ(found_text(c.value), c.text) << c.value.dump();
}

TEST(FoundText, FloatsTakeTheirShortestRoundTripForm) {
  struct Case {
    double value;
    std::string_view text;
  };
  // The rows fix where plain decimals give way to an exponent. At the large end 1e15 is still
  // written out with a trailing ".0", while 1e16 is not; at the small end 0.001234 stays plain and
  // 1.234e-7 does not. A whole number in plain form keeps its ".0", so it can't be mistaken for an
  // integer, and negative zero keeps its sign. The last two rows are the smallest and largest
  // positive finite doubles.
  const Case cases[] = {
      {1.0, "1.0"},
      {-1.0, "-1.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {12.5, "12.5"},
      {0.1, "0.1"},
      {1e3, "1000.0"},
      {0.001234, "0.001234"},
      {1.234e-7, "1.234e-7"},
      {1e16, "1e16"},
      {1e15, "1000000000000000.0"},
      {1234e30, "1.234e33"},
      {18446744073709551616.0, "1.8446744073709552e19"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortest_float_text(c.value), c.text);
}

// An integer past the signed range is refused in two ways, depending on how the parser stored it.
// 9223372036854775808 still fits an unsigned 64-bit integer, so its kind is right and its value is
// wrong. 18446744073709551616 and -9223372036854775809 fit no 64-bit integer, so the parser turns
// them into doubles and they are refused by type, with the rounded value in the text. Whole
// numbers written as 7.0 or 1e3 are floats too and are not converted.
TEST(IntegerFields, AcceptTheSigned64BitRangeOnly) {
  expect_errors<WordpressJourneyLessonCompletionDto>({
      {R"({"lessonNumber":9223372036854775807,"completed":true})", "<read>"},
      {R"({"lessonNumber":-9223372036854775808,"completed":true})", "<read>"},
      {R"({"lessonNumber":0,"completed":true})", "<read>"},
      {R"({"lessonNumber":9223372036854775808,"completed":true})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"lessonNumber":18446744073709551615,"completed":true})",
       "invalid value: integer `18446744073709551615`, expected i64"},
      {R"({"lessonNumber":18446744073709551616,"completed":true})",
       "invalid type: floating point `1.8446744073709552e19`, expected i64"},
      {R"({"lessonNumber":-9223372036854775809,"completed":true})",
       "invalid type: floating point `-9.223372036854776e18`, expected i64"},
      {R"({"lessonNumber":7.0,"completed":true})", "invalid type: floating point `7.0`, expected i64"},
      {R"({"lessonNumber":1e3,"completed":true})", "invalid type: floating point `1000.0`, expected i64"},
      {R"({"lessonNumber":"5","completed":true})", R"(invalid type: string "5", expected i64)"},
      {R"({"lessonNumber":null,"completed":true})", "invalid type: null, expected i64"},
      {R"({"lessonNumber":true,"completed":true})", "invalid type: boolean `true`, expected i64"},
      {R"({"lessonNumber":5,"completed":1})", "invalid type: integer `1`, expected a boolean"},
  });
  // The table shows only that the lower limit is accepted; this shows that the number arrives
  // unchanged and does not wrap on its way from the parser's storage to the field.
  auto extreme = testing::must_read<WordpressJourneyLessonCompletionDto>(
      R"({"lessonNumber":-9223372036854775808,"completed":false})");
  EXPECT_EQ(extreme.lesson_number, std::numeric_limits<std::int64_t>::min());
}

// The JSON parser stores 42 from text as unsigned, so the cases read from text don't cover a
// positive number held in the signed form. Both forms have to give the same field value.
TEST(IntegerFields, TakeSignedValuesBuiltInCode) {
  // A value made in code holds a positive integer in the signed form.
  json value = {{"lessonNumber", std::int64_t{42}}, {"completed", true}};
  auto read = journey_dto_from_value<WordpressJourneyLessonCompletionDto>(value);
  // A fatal check, because the next line dereferences the result.
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->lesson_number, 42);
}

// Lenient reading never fails on these inputs: a value that isn't a string gives an empty text,
// not its JSON spelling. The loop's texts are parsed first, so "42" here is the number 42 and
// "null" is a JSON null. Strings are kept exactly, including the blanks around "  a  ".
TEST(LenientText, KeepsStringsAndEmptiesEverythingElse) {
  for (const char* text : {"42", "0", "true", "false", "null", "[]", "{}", "1.5", "[\"a\"]", "{\"a\":\"b\"}"}) {
    EXPECT_EQ(read_lenient_text(json::parse(text)), "") << text;
  }
  EXPECT_EQ(read_lenient_text(json::parse(R"("  a  ")")), "  a  ");
  EXPECT_EQ(read_lenient_text(json::parse(R"("")")), "");
}

// Key names are compared byte for byte. "LessonNumber" is therefore just another unknown key, and
// the error is about the required key that is still absent.
TEST(ObjectForm, IgnoresUnknownKeysAndKeysDifferingInCase) {
  expect_errors<WordpressJourneyLessonCompletionDto>({
      {R"({"lessonNumber":1,"completed":true,"extra":null,"nested":{"a":[1,{}]},"x":1.5})", "<read>"},
      {R"({"LessonNumber":1,"completed":true})", "missing field `lessonNumber`"},
  });
}

// The helper parses the text into a JSON value first, and that value keeps one entry per key, the
// later one replacing the earlier. The record reader sees only 9.
TEST(ObjectForm, RepeatedKeyTakesTheLastOccurrence) {
  auto read = testing::must_read<WordpressJourneyLessonCompletionDto>(
      R"({"lessonNumber":1,"completed":true,"lessonNumber":9})");
  EXPECT_EQ(read.lesson_number, 9);
}

// The first row has two faults, a wrong "completed" and no "lessonNumber", and the wrong value is
// the one reported. Missing keys are thus judged only after the values that are present. The empty
// object lacks both keys and names "lessonNumber", the first by position in the record.
TEST(ObjectForm, WrongValueBeatsMissingKeyAndByteOrderPicksAmongWrongValues) {
  expect_errors<WordpressJourneyLessonCompletionDto>({
      {R"({"completed":"yes"})", R"(invalid type: string "yes", expected a boolean)"},
      // "completed" sorts before "lessonNumber", whatever the order in the text.
      {R"({"lessonNumber":"x","completed":"y"})", R"(invalid type: string "y", expected a boolean)"},
      {R"({})", "missing field `lessonNumber`"},
  });
}

// The feed record is used because it reads even from an empty array, having no required field. A
// refusal here comes from the kind of the value alone and not from something missing inside it.
TEST(RecordReader, RefusesValuesThatAreNeitherObjectNorArray) {
  expect_errors<WordpressJourneyFeedDto>({
      {"null", "invalid type: null, expected struct WordpressJourneyFeedDto"},
      {"7", "invalid type: integer `7`, expected struct WordpressJourneyFeedDto"},
      {"true", "invalid type: boolean `true`, expected struct WordpressJourneyFeedDto"},
      {R"("feed")", R"(invalid type: string "feed", expected struct WordpressJourneyFeedDto)"},
  });
}

// Position stands for the key name: 5 goes to the lesson number and true to the completion flag.
// Both fields are required, so a short array is told how many elements the record needs, while a
// long one gets a different message. The last row is both too long and wrong in its second
// element, and the element's error wins.
TEST(ArrayForm, ReadsByPositionAndReportsShortAndLongArrays) {
  expect_errors<WordpressJourneyLessonCompletionDto>({
      {"[5,true]", "<read>"},
      {"[5]", "invalid length 1, expected struct WordpressJourneyLessonCompletionDto with 2 elements"},
      {"[]", "invalid length 0, expected struct WordpressJourneyLessonCompletionDto with 2 elements"},
      {"[5,true,0]", "invalid length 3, expected fewer elements in array"},
      // The elements are read before the length is judged.
      {"[5,1,0]", "invalid type: integer `1`, expected a boolean"},
  });
  auto read = testing::must_read<WordpressJourneyLessonCompletionDto>("[5,true]");
  EXPECT_EQ(read, (WordpressJourneyLessonCompletionDto{5, true}));
}

// An absent list and a null list differ: {"items":[]} reads without "recentUploads", yet null is
// refused. "[]" reads for the same reason, both fields falling back to their defaults, where the
// lesson completion record refuses it with invalid length 0. Three elements are one more than the
// feed has fields.
TEST(ListFields, AcceptOnlyArrays) {
  expect_errors<WordpressJourneyFeedDto>({
      {R"({"items":null})", "invalid type: null, expected a sequence"},
      {R"({"items":{}})", "invalid type: map, expected a sequence"},
      {R"({"recentUploads":"x"})", R"(invalid type: string "x", expected a sequence)"},
      {R"({"items":[]})", "<read>"},
      {"[]", "<read>"},
      {"[[],[],[]]", "invalid length 3, expected fewer elements in array"},
  });
}

// A body that arrived as text gives a validation error, even with status 200. The second half asks
// for plain JSON instead of a record and gets the same refusal, so raw JSON results don't let text
// through. The message field holds the bare text; fmt_core_error puts the kind in front.
TEST(DecodingStep, ReportsABodyThatIsNotJson) {
  const fellgrove::api::ApiCallOutcome text_reply{200, "text/html", fellgrove::api::TextBody{"<p>busy</p>"}};
  auto result = parse_orlendel_response<WordpressJourneyFeedDto>(text_reply, "journey feed");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(fellgrove::fmt_core_error(result.error()), "Validation error: Orlendel journey feed response was not JSON");
  auto value = parse_orlendel_response<json>(text_reply, "deleted feed post");
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error().message, "Orlendel deleted feed post response was not JSON");
}

TEST(DecodingStep, ReportsAReplyThatDoesNotFitUnderItsLabel) {
  struct Case {
    std::string_view body;
    std::string_view error;
  };
  // The error names the innermost value that failed and gives no path to it, so the label is the
  // only hint of which call went wrong. The rows go from a wrong top-level kind down to a reply
  // inside a discussion. In the array row the null in third place passes, and the error comes from
  // "x" inside the fifth element.
  const Case cases[] = {
      {"7",
       "Internal error: Invalid Orlendel journey week response: invalid type: integer `7`, expected struct "
       "WordpressJourneyWeekDto"},
      {R"("week")",
       "Internal error: Invalid Orlendel journey week response: invalid type: string \"week\", expected struct "
       "WordpressJourneyWeekDto"},
      {"null",
       "Internal error: Invalid Orlendel journey week response: invalid type: null, expected struct "
       "WordpressJourneyWeekDto"},
      {R"({"journals":[]})", "Internal error: Invalid Orlendel journey week response: missing field `discussions`"},
      {R"({"discussions":[{"id":"b","body":null}],"journals":[]})",
       "Internal error: Invalid Orlendel journey week response: invalid type: null, expected a string"},
      {R"({"discussions":[{"id":"a","replies":[{"id":"b","createdAt":"soon"}]}],"journals":[]})",
       "Internal error: Invalid Orlendel journey week response: invalid type: string \"soon\", expected i64"},
      {R"({"discussions":[],"journals":[{"id":"j"}]})",
       "Internal error: Invalid Orlendel journey week response: missing field `cohortId`"},
      {R"({"discussions":[],"journals":[],"meetingVideo":{"id":"v","cohortId":"c","weekNumber":1.5}})",
       "Internal error: Invalid Orlendel journey week response: invalid type: floating point `1.5`, expected i64"},
      {R"({"discussions":[],"journals":[],"completedLessonNumbers":[1,true]})",
       "Internal error: Invalid Orlendel journey week response: invalid type: boolean `true`, expected i64"},
      {R"([[],[],null,[],[1,"x"]])",
       "Internal error: Invalid Orlendel journey week response: invalid type: string \"x\", expected i64"},
  };
  for (const auto& c : cases) {
    auto result = parse_orlendel_response<WordpressJourneyWeekDto>(json::parse(c.body), "journey week");
    ASSERT_FALSE(result.has_value()) << c.body;
    // JSON of the wrong shape is an internal error, unlike the validation error for a body that
    // isn't JSON. Callers that branch on the kind depend on this difference.
    EXPECT_EQ(result.error().kind, fellgrove::ErrorKind::Internal);
    EXPECT_EQ(fellgrove::fmt_core_error(result.error()), c.error);
  }
}

// With json as the result type no schema applies, so whatever JSON arrives is the answer. A null
// body counts as a successful result here, not as a missing one.
TEST(DecodingStep, HandsJsonValuesBackUnchanged) {
  for (const char* body : {"null", "{}", R"({"deleted":true,"id":"7"})", "[1,2]", "\"ok\""}) {
    auto result = parse_orlendel_response<json>(json::parse(body), "deleted journal entry");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, json::parse(body));
  }
}

TEST(DecodingStep, ReturnsTheRecordThatFits) {
  auto result = parse_orlendel_response<WordpressJourneyLessonCompletionDto>(
      json::parse(R"({"lessonNumber":3,"completed":false})"), "journey lesson completion");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, (WordpressJourneyLessonCompletionDto{3, false}));
}

TEST(ReplyStep, EscapesQuotesBackslashesAndControlsOnly) {
  struct Case {
    // Held as std::string, not as a view of a literal, so that a row can contain a NUL byte; the
    // rows that need exact bytes give their length explicitly.
    std::string text;
    std::string_view written;
  };
  const Case cases[] = {
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\\b", R"("a\\b")"},
      {"line\nbreak", R"("line\nbreak")"},
      {"\b\f\r\t", R"("\b\f\r\t")"},
      {std::string("\x1f\x01", 2), R"("\u001f\u0001")"},
      {std::string(1, '\0'), R"("\u0000")"},
      {"a/b\x7f\xc3\xa9", "\"a/b\x7f\xc3\xa9\""},
      {"", R"("")"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_json_reply(c.text), c.written);
  // The same function also writes results that are not records: an empty list is "[]", an empty
  // optional is "null", and unsigned numbers above the signed range keep all their digits.
  EXPECT_EQ(to_json_reply(std::vector<std::int64_t>{}), "[]");
  EXPECT_EQ(to_json_reply(std::vector<std::int64_t>{-1, 0, 9223372036854775807}), "[-1,0,9223372036854775807]");
  EXPECT_EQ(to_json_reply(std::optional<std::string>{}), "null");
  EXPECT_EQ(to_json_reply(std::uint64_t{18446744073709551615u}), "18446744073709551615");
}

// Each bad byte gets its own U+FFFD, which is EF BF BD in UTF-8. 0xff can't occur in UTF-8, and
// 0xc3 opens a two-byte sequence that the "b" fails to complete, yet that "b" is kept. The input
// literal is split because "\xc3b" would otherwise be read as one hex escape.
TEST(ReplyStep, WritesInvalidUtf8AsReplacementCharacters) {
  EXPECT_EQ(to_json_reply(std::string("a\xff\xc3" "b")), "\"a\xef\xbf\xbd\xef\xbf\xbd" "b\"");
}

TEST(ReplyStep, WritesTextThatReadsBackTheSame) {
  std::string all_bytes;
  // Covers every ASCII character except NUL, controls and 0x7f included; the line after adds one
  // two-byte, one three-byte and one four-byte UTF-8 sequence.
  for (int c = 1; c < 0x80; ++c) all_bytes += static_cast<char>(c);
  all_bytes += "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
  EXPECT_EQ(json::parse(to_json_reply(all_bytes)).get<std::string>(), all_bytes);
}

// Builds `depth` comments, each the only reply of the one above it. A depth of 1 gives a single
// comment without a "replies" key.
json comment_chain(int depth) {
  json comment = {{"id", "c"}, {"cohortId", "k"}, {"weekNumber", 1}, {"authorName", "a"}, {"body", "b"},
                  {"createdAt", 0}};
  json root = comment;
  json* tip = &root;
  for (int i = 1; i < depth; ++i) {
    (*tip)["replies"] = json::array({comment});
    // The pointer moves to the copy just stored, so the next round extends the innermost comment.
    // It stays valid because later rounds change only what lies beneath it.
    tip = &(*tip)["replies"][0];
  }
  return root;
}

TEST(Nesting, RepliesNestAsDeepAsTheParserAdmits) {
  // Each comment level is one object inside one array: 64 levels use all 128.
  const std::string deepest = comment_chain(64).dump();
  auto parsed = fellgrove::json::parse_json(deepest);
  ASSERT_TRUE(parsed.has_value());
  auto comment = journey_dto_from_value<SeraluneCommentDto>(std::move(*parsed));
  ASSERT_TRUE(comment.has_value());
  // Passing the record as an lvalue copies it, which leaves the original for the comparison below.
  auto again = journey_dto_from_value<SeraluneCommentDto>(json::parse(to_json_reply(*comment)));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *comment);

  // One level more makes 65 objects and 64 arrays inside each other, 129 levels in all. The parser
  // refuses the text before a record is attempted.
  const std::string too_deep = comment_chain(65).dump();
  auto refused = fellgrove::json::parse_json(too_deep);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "nesting deeper than 128 levels");
}

// This value is built in code and never passes the parser, so the reader has to keep the bound
// itself. It returns an error in the parser's wording instead of recursing through all 1000
// comments.
TEST(Nesting, ReaderStopsOnValuesDeeperThanAnyParsedReply) {
  auto result = journey_dto_from_value<SeraluneCommentDto>(comment_chain(1000));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text, "nesting deeper than 128 levels");
}

// A large reply is written into one buffer sized for it up front, not one that doubles as it
// grows: its text fits the size measured before writing, and little is left unused.
TEST(ReplyStep, WritesALargeReplyIntoOneBufferOfItsSize) {
  for (const int count : {1, 60, 2000}) {
    std::vector<SeraluneCommentDto> comments;
    for (int n = 0; n < count; ++n) {
      SeraluneCommentDto comment;
      comment.id = "c-" + std::to_string(n);
      comment.cohort_id = "2026-september";
      comment.week_number = 3;
      comment.author_name = "Member";
      // Body lengths run from 80 to 129 bytes, so the comments differ in size and the measure
      // can't be one size times the count.
      comment.body = std::string(static_cast<std::size_t>(80 + n % 50), 'b');
      comment.created_at = 1789200000 + n;
      comments.push_back(std::move(comment));
    }
    // Measured on the same list that is written next; to_json_reply gets a copy, so the list is
    // unchanged.
    const std::size_t measured = fellgrove::records::text_size(comments);
    const std::string text = to_json_reply(comments);
    EXPECT_LE(text.size(), measured) << count;
    // The slack allowed is an eighth of the measure plus 64 bytes, the constant giving room to the
    // one-comment case. A buffer grown by doubling can end up nearly half empty and would exceed
    // this for large replies.
    EXPECT_LE(text.capacity(), measured + measured / 8 + 64) << count;
    EXPECT_GE(text.capacity(), measured) << count;
  }
}

}  // namespace
}  // namespace fellgrove::journey
