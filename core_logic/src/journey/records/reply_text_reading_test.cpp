// A partner reply read straight from its text gives what reading it as a JSON value gives: the
// same record, or the same error text, for every shape of text; and the usual reply is settled
// by the direct pass alone, without the JSON value.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "journey/records/feed_records.hpp"
#include "journey/records/message_records.hpp"
#include "journey/records/parse_orlendel_response.hpp"
#include "support/json_text.hpp"
#include "support/record_text_reading.hpp"

namespace fellgrove::journey {
namespace {

using fellgrove::records::read_record_text;
using fellgrove::records::read_record_text_directly;

// Its time, 1789200001, occurs in the feed only through this text, and deep_bad_feed searches for
// that number. Change both together.
constexpr std::string_view kReply =
    R"({"id":"r-1","parentId":"admin-post-0","cohortId":"k1","weekNumber":0,"authorId":3,"authorName":"Bo",)"
    R"("authorAvatarUrl":"https://a/3.png","body":"Yes","createdAt":1789200001,"replies":[]})";

// The reply above appears twice: directly under the item and again inside the second reply, which
// gives the feed a reply of a reply. `extra` is pasted after the last key, so it must be empty or
// begin with a comma. Repeating a key there produces the duplicate-key cases.
std::string item(std::string_view extra = "") {
  return R"({"id":"admin-post-0","kind":"admin","title":"Week 1","parentId":"","authorId":1,"authorName":"Ana",)"
         R"("authorAvatarUrl":"https://a/1.png","body":"Hello","tag":"announcement","cohortId":"k1",)"
         R"("weekNumber":1,"lessonNumber":0,"createdAt":1789200000,"permalink":"https://site/p/0","canEdit":true,)"
         R"("replies":[)" +
         std::string(kReply) + R"(,{"id":"r-2","cohortId":"k1","weekNumber":0,"authorName":"Cy","body":"No",)"
         R"("createdAt":1789200002,"replies":[)" + std::string(kReply) + R"(]}],"audioDataUrl":"","audioFileId":"")" +
         std::string(extra) + "}";
}

// `items` is the inside of the list, with several items joined by commas by the caller. `extra`
// adds keys to the feed object itself, not to an item, and needs a leading comma.
std::string feed(std::string_view items, std::string_view extra = "") {
  return R"({"items":[)" + std::string(items) + R"(],"recentUploads":[{"id":"res-0","kind":"document",)"
         R"("label":"Notes","description":"","url":"https://n/0","resourceType":"document","weekNumber":1,)"
         R"("lessonNumber":0,"sortOrder":0,"updatedAt":1789200000}])" + std::string(extra) + "}";
}

// Leaves out "recipientType", so the plain message shows that the key is optional; a test adds it
// through `extra`.
std::string message(std::string_view extra = "") {
  return R"({"id":"msg-0","cohortId":"k1","senderId":2,"senderName":"Ana","recipientId":0,"recipientName":"G",)"
         R"("studyGroupId":"group-401","studyGroupName":"G","body":"Hi","createdAt":1789200000,"readAt":0)" +
         std::string(extra) + "}";
}

std::string messages(std::string_view list, std::string_view extra = "") {
  return R"({"currentUserId":2,"messages":[)" + std::string(list) + "]" + std::string(extra) + "}";
}

// `text` with its first `from` replaced by `to`.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  // If `from` does not occur, find gives npos and replace throws std::out_of_range. A mistyped
  // pattern therefore stops the test instead of leaving the text unchanged without notice.
  return text.replace(text.find(from), from.size(), to);
}

// A feed whose last reply of a reply has a text for its time.
std::string deep_bad_feed() {
  std::string text = feed(item());
  // The last occurrence of the time belongs to the reply nested in the second reply. 10 is the
  // number of digits replaced, and the quotes are part of the new text, so a string lands where a
  // number belongs.
  return text.replace(text.rfind("1789200001"), 10, "\"x\"");
}

// The object around these arrays counts as a level too: 127 arrays under a key of the feed reach
// the limit of 128, and 128 arrays pass it.
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// An array of `count` empty objects, which costs more to hold as values than the text's budget
// allows once it is large.
std::string empty_objects(std::size_t count) {
  // A count of 0 gives "[]". Each further object costs three characters of text, so 1u << 20 of
  // them take about 3 MB.
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "{}" : ",{}";
  return text + "]";
}

// One outcome as a text: the record written back, or which error with its text.
template <class R>
std::string outcome_text(const std::expected<records::RecordReading<R>, std::string>& outcome) {
  // There are two layers to open in order: the outer one fails when the text is not JSON, the
  // inner one when the JSON does not fit the record. The differing prefixes keep the two failures
  // from comparing equal even if their messages were the same.
  if (!outcome) return "not JSON: " + outcome.error();
  if (!*outcome) return "does not fit: " + outcome->error().text;
  return to_json_reply(**outcome);
}

// The reading by way of the JSON value, as the call did it before.
template <class R>
std::expected<records::RecordReading<R>, std::string> read_by_value(std::string_view text) {
  // This path is the yardstick for the tables below. A parse error is passed on as the outer
  // failure, and a reading error stays inside the returned reading.
  auto value = fellgrove::json::parse_outside_json(text);
  if (!value) return std::unexpected(value.error());
  return records::read_record_value<R>(std::move(*value));
}

// False does not mean that the text fails. The feed given as "[[],[]]" is a valid array form and
// still reads, but the direct pass leaves it to the reading by value.
struct Case {
  std::string name;
  std::string text;
  bool settled_directly;  // the usual reply: no JSON value is built
};

// A case carries no expected text; the outcome by value supplies it. The full text reader must
// match it for every case, errors included, and the direct pass must settle exactly the marked
// ones.
template <class R>
void expect_same_outcomes(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string by_value = outcome_text<R>(read_by_value<R>(c.text));
    EXPECT_EQ(outcome_text<R>(read_record_text<R>(c.text)), by_value);
    const auto direct = read_record_text_directly<R>(c.text);
    EXPECT_EQ(direct.has_value(), c.settled_directly) << by_value;
    // When the direct pass settles a text, its record has to match too. If the reading by value
    // had failed, `by_value` would hold an error text and this comparison would fail, so the
    // direct pass may never accept what the other path refuses.
    if (direct) {
      EXPECT_EQ(to_json_reply(*direct), by_value);
    }
  }
}

// The settled rows show what the direct pass copes with alone: white space, unknown keys even when
// repeated, escapes, and lenient texts holding other kinds of values. Repeated known keys, array
// forms, wrong types, missing keys and broken JSON are left to the other path. The NUL rows append
// the byte to a std::string, since a literal converted on its own would end there.
TEST(ReplyTextReading, TheFeedReadsAsItsJsonValueReads) {
  const std::string good = item();
  expect_same_outcomes<WordpressJourneyFeedDto>({
      {"a feed of two items", feed(good + "," + good), true},
      {"an empty object", "{}", true},
      {"white space around and inside", " \n\t{ \"items\" : [ ] }\r\n ", true},
      {"unknown keys of every kind",
       feed(item(R"(,"extra":{"a":[1,{"b":null}],"c":"d"},"more":[[],{}],"n":1e300)"), R"(,"z":-0.5)"), true},
      {"a number too large for a float", feed(good, R"(,"n":1e400)"), false},
      {"an unknown key twice", feed(good, R"(,"x":1,"x":[2])"), true},
      {"lenient texts given other values",
       feed(replaced(good, R"("tag":"announcement")", R"("tag":null)") + "," +
            replaced(good, R"("parentId":"")", R"("parentId":[1,{"a":[]}])") + "," +
            replaced(good, R"("audioFileId":"")", R"("audioFileId":{"x":{}})") + "," +
            replaced(good, R"("audioDataUrl":"")", R"("audioDataUrl":7)")),
       true},
      {"a lenient text given twice", feed(item(R"(,"tag":"again")")), false},
      {"escapes and non-ASCII text", feed(item(R"(,"unused":"\u00e9\ud83d\ude00\"\\\/\n")")), true},
      {"nesting at the limit under an unknown key", feed(good, R"(,"deep":)" + nested_arrays(127)), true},
      {"nesting past the limit", feed(good, R"(,"deep":)" + nested_arrays(128)), false},
      {"nesting far past the limit", "{\"a\":" + nested_arrays(5000) + "}", false},
      {"values past the cost budget under an unknown key", feed(good, R"(,"x":)" + empty_objects(1u << 20)), false},
      {"a string where a list belongs", R"({"items":"none"})", false},
      {"null where a list belongs", R"({"items":null})", false},
      {"a text where an i64 belongs", feed(item(R"(,"createdAt":"5")")), false},
      {"a float where an i64 belongs", feed(replaced(good, "1789200000", "2.0")), false},
      {"a number past i64", feed(replaced(good, "1789200000", "9223372036854775808")), false},
      {"a huge number past u64", feed(replaced(good, "1789200000", "1" + std::string(30, '0'))), false},
      {"a wrong type deep inside a reply", deep_bad_feed(), false},
      {"null for a required text", R"({"items":[{"id":null}]})", false},
      {"two wrong values: the first in key order is named", R"({"items":[{"kind":1,"body":2,"id":3}]})", false},
      {"a missing required key", R"({"items":[{"id":"a","kind":"b"}]})", false},
      {"an item given as an array of its values", R"({"items":[["a","b","c","","0"]]})", false},
      {"the feed given as an array", "[[],[]]", false},
      {"a known key twice, the last one good", R"({"items":"bad","items":[)" + good + "]}", false},
      {"a known key twice, the last one empty", R"({"items":[)" + good + R"(],"items":[]})", false},
      {"a nested record key twice", R"({"items":[)" + item(R"(,"body":"again")") + "]}", false},
      {"a scalar at the top", "5", false},
      {"a syntax error", R"({"items":[],})", false},
      {"a cut text", feed(good).substr(0, 200), false},
      {"trailing characters", "{} x", false},
      {"an empty text", "", false},
      {"invalid UTF-8 in a text", feed(item(",\"u\":\"\xC3\x28\"")), false},
      {"invalid UTF-8 in a key", "{\"\xFF\":1}", false},
      {"a raw NUL byte", std::string(R"({"items":[]})") + '\0', false},
      {"a raw NUL byte inside a string", std::string(R"({"items":[],"a":"x)") + '\0' + "\"}", false},
  });
}

// A second record type with more integer fields. Leaving out "messages" is still settled directly,
// while leaving out "currentUserId" is not. The study group texts are lenient, so null and [1]
// pass there, whereas a boolean for an integer does not.
TEST(ReplyTextReading, TheMessagesReadAsTheirJsonValueReads) {
  const std::string good = message();
  expect_same_outcomes<WordpressJourneyMessagesDto>({
      {"messages without a recipient type", messages(good + "," + good), true},
      {"a recipient type given", messages(message(R"(,"recipientType":"group")")), true},
      {"no messages key", R"({"currentUserId":2})", true},
      {"no current user", R"({"messages":[]})", false},
      {"a negative id", messages(replaced(good, R"("senderId":2)", R"("senderId":-9)")), true},
      {"an unsigned number past i64", messages(replaced(good, R"("readAt":0)", R"("readAt":18446744073709551615)")),
       false},
      {"a boolean where an i64 belongs", R"({"currentUserId":true,"messages":[]})", false},
      {"a message without its required keys", messages(R"({"id":"m","studyGroupId":5})"), false},
      {"study group texts of other kinds",
       R"({"currentUserId":1,"messages":[{"id":"m","cohortId":"k","senderId":1,"senderName":"a","recipientId":0,)"
       R"("recipientName":"b","studyGroupId":null,"studyGroupName":[1],"body":"c","createdAt":1,"readAt":2}]})",
       true},
      {"the current user twice", R"({"currentUserId":1,"currentUserId":2})", false},
  });
}

// The partner call's reader keeps the record, or the error of a reply that does not fit;
// only a text that is not JSON fails the call.
TEST(ReplyTextReading, TheCallsReaderKeepsWhatTheReplyStepAnswers) {
  // The optional is empty until the reader fills it; inside is either the record or its reading
  // error.
  std::optional<records::RecordReading<WordpressJourneyFeedDto>> kept;
  ASSERT_TRUE(read_orlendel_reply_text<WordpressJourneyFeedDto>(feed(item()), kept));
  // Both layers are checked, the optional and the reading in it, because the next line
  // dereferences through both.
  ASSERT_TRUE(kept && *kept);
  EXPECT_EQ((*kept)->items.size(), 1u);

  // The call succeeds although the reply does not fit, and the new outcome replaces the record
  // kept before. The error comes out only in the next step, which moves the reading out and adds
  // the label.
  ASSERT_TRUE(read_orlendel_reply_text<WordpressJourneyFeedDto>(deep_bad_feed(), kept));
  auto answered = parse_orlendel_response<WordpressJourneyFeedDto>(std::move(*kept), "journey feed");
  ASSERT_FALSE(answered);
  EXPECT_EQ(answered.error().message,
            "Invalid Orlendel journey feed response: invalid type: string \"x\", expected i64");

  auto refused = read_orlendel_reply_text<WordpressJourneyFeedDto>("{", kept);
  ASSERT_FALSE(refused);
  // Compared with the parser's own message rather than a copied text, so the test holds if the
  // parser's wording changes.
  EXPECT_EQ(refused.error(), fellgrove::json::parse_outside_json("{").error());
}

}  // namespace
}  // namespace fellgrove::journey
