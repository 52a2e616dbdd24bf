// The local journey model on a real store: cohort and week readers with their meeting dates,
// the strict equality of the reference seed, the voice-note decoder's refusals, and the
// discussion and journal mirrors.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "element/attribute_envelope.hpp"
#include "journey/discussion_mirror.hpp"
#include "journey/journal_mirror.hpp"
#include "journey/journey_dates.hpp"
#include "journey/journey_mirror_rules.hpp"
#include "journey/journey_weeks.hpp"
#include "journey/reference_seed.hpp"
#include "storage/elements_by_ids.hpp"
#include "storage/protected_payload.hpp"
#include "storage/storage_state.hpp"
#include "support/encoding.hpp"
#include "support/temp_folder.hpp"

namespace fellgrove::journey {
namespace {

using nlohmann::json;

// Gives the tests a new store in a temporary folder and helpers that insert cohort and week
// elements directly. Since the helpers bypass the mirrors' checks, a test can also store weeks
// that the readers must refuse.
class JourneyModel : public ::testing::Test {
 protected:
  void SetUp() override {
    std::set<std::string> dims{"users", "settings", "iam", "apis", "content", "veyrith", "orlendel"};
    store = std::make_shared<StorageState>(folder.path(), std::nullopt, dims, StoreTypes{});
    // A fatal failure here keeps the test body from running on a store that did not open.
    ASSERT_TRUE(store->initialize_storage().has_value());
  }

  void put(std::string id, std::string_view type, json attributes) {
    // A failed insert ends this helper but not the calling test, which goes on with the failure
    // recorded.
    ASSERT_TRUE(store->insert_element(new_element_of_type(std::move(id), type, std::nullopt, std::move(attributes))));
  }
  // With the default start, week 75 meets 518 days later on 2028-02-02, and the end date is one
  // week after that.
  void cohort(const std::string& id, std::string start = "2026-09-02") {
    put("ORL-COHORT-" + id, kCohortType,
        {{"CohortID", id}, {"Title", "T"}, {"StartDate", start}, {"EndDate", "2028-02-09"}, {"Status", "active"},
         {"SortOrder", 1}});
  }
  // The number is JSON rather than an int so that a test can store a float such as 7.0 as the week
  // number.
  void week(const std::string& cohort_id, json number, json extra = json::object()) {
    json attributes = {{"CohortID", cohort_id}, {"WeekNumber", number}, {"Focus", "F"},
                       {"LessonNumbers", {1, 2}}, {"SectionIDs", json::array()}};
    // Keys in `extra` replace the defaults above, the CohortID included.
    attributes.update(extra);
    // The serial keeps element ids unique, so two elements can carry the same week number. The
    // first week stored in a test as number 1 of cohort "c" becomes "W-c-1-1".
    put("W-" + cohort_id + "-" + number.dump() + "-" + std::to_string(++serial), kWeekType, std::move(attributes));
  }
  void full_cohort(const std::string& id, int weeks = 75) {
    cohort(id);
    for (int n = 1; n <= weeks; ++n) week(id, n);
  }
  // A cohort that reads gives "<read>", so a missing error shows up as a plain text mismatch.
  std::string cohort_error(const std::string& id) {
    auto found = find_journey_cohort(*store, id);
    return found ? std::string("<read>") : fmt_core_error(found.error());
  }
  // Gives JSON null when the element is absent or the lookup fails. Indexing that null by key
  // yields null again, so a check on a missing element's attribute fails instead of crashing.
  json attributes(std::string_view id, std::string_view type) {
    auto element = store->get_element(id, type);
    if (!element || !element->has_value()) return nullptr;
    return *read_element_payload(**element, std::nullopt);
  }

  testing::TempFolder folder;
  std::shared_ptr<StorageState> store;
  int serial = 0;
};

// Ids the partner sends and ids a report names are held to one rule: trimmed, not blank, at
// most kMaxPartnerIdBytes bytes (not characters).
TEST(PartnerIds, AreTrimmedAndHeldToTheirByteLimit) {
  struct Case {
    std::string id;
    // These views point into literals or into at_limit, which is declared before the cases and
    // outlives them.
    std::optional<std::string_view> trimmed;
  };
  const std::string at_limit(128, 'x');
  std::string three_byte_chars;
  // 43 characters of 3 bytes make 129 bytes, one over the limit although the character count is
  // far below it.
  for (int i = 0; i < 43; ++i) three_byte_chars += "\u20ac";
  const Case cases[] = {
      {"4711", "4711"},
      {" \t 4711\n", "4711"},
      {"", std::nullopt},
      {"  \t", std::nullopt},
      {at_limit, at_limit},
      {" " + at_limit + " ", at_limit},
      {at_limit + "x", std::nullopt},
      {three_byte_chars, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trimmed_partner_id(c.id), c.trimmed) << c.id;
    // The same input goes through both functions, so the optional and the error form cannot drift
    // apart.
    const auto checked = partner_id(c.id, "discussion");
    if (c.trimmed) {
      EXPECT_EQ(checked.value_or(""), *c.trimmed) << c.id;
    } else {
      EXPECT_EQ(fmt_core_error(checked.error()), "Validation error: Orlendel discussion returned an invalid identifier");
    }
  }
}

TEST(JourneyDates, ReadAndWriteWithThePatternsFaults) {
  struct Case {
    std::string_view text;
    std::string result;
  };
  // The faults differ by where reading stops: "2026-09" ends where the second dash is due,
  // "2026-02-30" is well formed but has no such day, and a leading blank is not skipped.
  const Case cases[] = {
      {"2026-09-02", "2026-09-02"}, {"2024-02-29", "2024-02-29"}, {"2026-02-30", "input is out of range"},
      {"2026-13-01", "input is out of range"}, {"", "premature end of input"}, {"2026-09", "premature end of input"},
      {"2026/09/02", "input contains invalid characters"}, {"2026-09-02x", "trailing input"},
      {" 2026-09-02", "input contains invalid characters"},
  };
  for (const auto& c : cases) {
    auto date = parse_journey_date(c.text);
    EXPECT_EQ(date ? format_journey_date(*date) : date.error(), c.result) << c.text;
  }
  // 74 weeks after the start is the meeting of week 75: 518 days, crossing two year ends.
  EXPECT_EQ(format_journey_date(*add_days(*parse_journey_date("2026-09-02"), 74 * 7)), "2028-02-02");
}

TEST_F(JourneyModel, ACohortReadsOnlyWithExactlyWeeksOneToSeventyFive) {
  // The count is wrong here; the next two cohorts hold 75 weeks and fail for other reasons.
  full_cohort("short", 74);
  EXPECT_EQ(cohort_error("short"), "Validation error: Seralune cohort 'short' must contain exactly 75 weeks");

  cohort("twice");
  // Week 3 is stored twice and week 4 is absent, so the total is still 75 and counting alone would
  // not notice.
  for (int n = 1; n <= 75; ++n) week("twice", n == 4 ? 3 : n);
  EXPECT_EQ(cohort_error("twice"), "Validation error: Seralune cohort 'twice' has a missing or duplicate week");

  cohort("far");
  // Week 9 is stored as 80, which is reported as out of range rather than as a missing week 9.
  for (int n = 1; n <= 75; ++n) week("far", n == 9 ? 80 : n);
  EXPECT_EQ(cohort_error("far"), "Validation error: Seralune week number '80' is outside 1-75");

  // This cohort has no weeks at all, yet the start date is what gets reported, so the date is read
  // before the weeks are counted.
  cohort("leap", "2026-02-30");
  EXPECT_EQ(cohort_error("leap"), "Validation error: Invalid cohort start date '2026-02-30': input is out of range");
  // Cohort "far" is stored, but the id asked for is not trimmed, so the leading blank makes it a
  // different cohort.
  EXPECT_EQ(cohort_error(" far"), "Storage error: Seralune cohort ' far' not found");
}

TEST_F(JourneyModel, WeeksReadTheirAttributesLenientlyAndCohortsSortThem) {
  cohort("c");
  // Weeks are stored from last to first, so finding week 1 in front shows that the reader sorts
  // them.
  for (int n = 75; n >= 1; --n) {
    // Week 7 carries the odd values: a padded cohort id, lesson numbers of mixed types, blank or
    // non-text section ids, and a link whose URL is blank.
    week("c", n, n == 7 ? json{{"CohortID", "  c "}, {"LessonNumbers", {3, "4", 5.0, -2}},
                               {"SectionIDs", {" first ", "", 7}},
                               {"ConnectionLinks", {{{"Label", "Site"}, {"URL", "  "}}, {{"Label", " Site "}, {"URL", " x "}}}}}
                        : json::object());
  }
  auto found = find_journey_cohort(*store, "c");
  ASSERT_TRUE(found) << fmt_core_error(found.error());
  EXPECT_EQ(found->weeks.front().week_number, 1);
  EXPECT_EQ(found->weeks.back().meeting_date, "2028-02-02");
  auto seventh = find_journey_week(*store, "c", 7);
  ASSERT_TRUE(seventh);
  // The text "4" and the float 5.0 are dropped, while the negative integer stays: reading filters
  // by type, not by range.
  EXPECT_EQ(seventh->lesson_numbers, (std::vector<std::int64_t>{3, -2}));
  EXPECT_EQ(seventh->section_ids, (std::vector<std::string>{"first"}));
  // The link with the blank URL is gone; the other is trimmed and, having no resource type of its
  // own, gets "link".
  ASSERT_EQ(seventh->connection_links.size(), 1u);
  EXPECT_EQ(seventh->connection_links[0].url, "x");
  EXPECT_EQ(seventh->connection_links[0].resource_type, "link");

  // The cohort now has 76 weeks, but the range error for the number read as 0 comes ahead of the
  // count error.
  week("c", 7.0);  // a float is no week number: the cohort no longer reads
  EXPECT_EQ(cohort_error("c"), "Validation error: Seralune week number '0' is outside 1-75");
  // This week belongs to no cohort, yet it makes the lookup of week 1 in cohort "c" fail, because
  // a lookup reads the stored weeks as a whole.
  put("W-blank", kWeekType, {{"CohortID", " "}, {"Focus", "F"}});
  EXPECT_EQ(fmt_core_error(find_journey_week(*store, "c", 1).error()),
            "Validation error: Orlendel Seralune week is missing CohortID");
}

TEST_F(JourneyModel, AListingOfWeeksReadsWhatIsStoredNowAfterWeeksChangeOrGo) {
  for (int n = 1; n <= 3; ++n) week("c", n);
  ASSERT_TRUE(list_journey_weeks(*store));  // read once: later listings find these payloads known
  // The serial starts at 0 in each test and the weeks were stored in order, so number and serial
  // agree in these ids.
  auto changed = store->get_element("W-c-2-2", kWeekType);
  ASSERT_TRUE(changed && changed->has_value());
  Element second = **changed;
  // Builds a throwaway element just to take its encoded attributes, which then replace the payload
  // of the stored week.
  const auto payload = [](json attributes) {
    return *new_element_of_type("x", kWeekType, std::nullopt, std::move(attributes)).element_data_blob;
  };
  second.element_data_blob = payload({{"CohortID", "c"}, {"WeekNumber", 2}, {"Focus", "Renewed"}});
  ASSERT_TRUE(store->update_element(second));
  ASSERT_TRUE(store->delete_element("W-c-3-3", kWeekType));
  // One week is changed, one deleted and one added, so a reading kept from the first listing would
  // show up in any of the three.
  week("c", 4);

  auto listed = list_journey_weeks(*store);
  ASSERT_TRUE(listed) << fmt_core_error(listed.error());
  std::vector<std::string> now;
  for (const auto& w : *listed) now.push_back(w.id + " " + w.focus);
  // The order of the listing is not part of this check.
  std::sort(now.begin(), now.end());
  EXPECT_EQ(now, (std::vector<std::string>{"W-c-1-1 F", "W-c-2-2 Renewed", "W-c-4-4 F"}));

  // Without a Focus the changed week no longer reads, and the whole listing fails instead of
  // leaving that week out.
  second.element_data_blob = payload({{"CohortID", "c"}});
  ASSERT_TRUE(store->update_element(second));
  EXPECT_EQ(fmt_core_error(list_journey_weeks(*store).error()),
            "Validation error: Orlendel Seralune week is missing Focus");
}

TEST(ReferenceSeed, ComparesJsonValuesWithTheirTypes) {
  EXPECT_TRUE(strictly_equal(json(7), json::parse("7")));  // signed and unsigned integers
  // The library's own comparison treats 7 and 7.0 as equal, which is why a stricter one is tested
  // here.
  EXPECT_FALSE(strictly_equal(json(7), json(7.0)));
  // The type difference must also be found inside an array.
  EXPECT_FALSE(strictly_equal(json({1, 2}), json({1, 2.0})));
  EXPECT_TRUE(strictly_equal(json({{"a", {1}}}), json({{"a", {1}}})));
  EXPECT_FALSE(strictly_equal(json("7"), json(7)));
}

TEST(VoiceNotes, TheMirrorsDecoderRefusesEachFaultWithItsText) {
  // The cases break one part of the URL after another: the prefix, whose case matters, the media
  // type, the comma, the encoding mark, the base64 length, an empty payload, and a size one byte
  // over the limit.
  const std::pair<std::string, std::string> cases[] = {
      {"DATA:audio/webm;base64,AAAA", "Journal voice notes must use an audio data URL"},
      {"data:video/webm;base64,AAAA", "Journal voice notes must use an audio data URL"},
      {"data:audio/webm;base64", "Journal voice note data URL is missing its encoded payload"},
      {"data:audio/webm,AAAA", "Journal voice note data URL must use base64 encoding"},
      {"data:audio/webm;base64,AAA", "Journal voice note payload is not valid base64: invalid length 3"},
      {"data:audio/webm;base64,", "Journal voice note audio payload cannot be empty"},
      {"data:audio/webm;base64," + encoding::base64_encode(std::string(kMaxJournalVoiceNoteBytes + 1, 'a')),
       "Journal voice notes cannot exceed 12 MB"},
  };
  for (const auto& [url, text] : cases) {
    auto decoded = decode_voice_note_payload(url);
    ASSERT_FALSE(decoded) << text;
    // The bare message is compared, without the "Validation error: " that fmt_core_error puts in
    // front.
    EXPECT_EQ(decoded.error().message, text);
  }
  // The media type ends at the first semicolon and keeps its case, the codecs parameter is
  // ignored, and blanks around the payload are trimmed.
  auto ok = decode_voice_note_payload("data:audio/MPEG;codecs=x;base64, AAEC ");
  ASSERT_TRUE(ok && ok->has_value());
  EXPECT_EQ((*ok)->mime_type, "audio/MPEG");
  // The length is given because the first byte is zero, which would otherwise end the string at
  // once.
  EXPECT_EQ((*ok)->bytes, std::string("\x00\x01\x02", 3));
}

TEST_F(JourneyModel, CommentsAreStoredFlatAndADeletedPostTakesOnlyItsDirectReplies) {
  // The comments below name week 3, so their cohort and its weeks are stored first.
  full_cohort("2026-september");
  SeraluneCommentDto post;
  // The padded id must come out trimmed in both the element id and the CommentID attribute.
  post.id = " 4711 ";
  post.cohort_id = "2026-september";
  post.week_number = 3;
  post.author_name = "Ada";
  post.body = "Post";
  post.created_at = 5;
  SeraluneCommentDto reply = post;
  reply.id = "4712";
  reply.parent_id = "4711";
  SeraluneCommentDto nested = reply;
  nested.id = "4713";
  nested.parent_id = "4712";
  reply.replies = {nested};
  SeraluneCommentDto blank = reply;
  blank.id = "4714";
  blank.body = " \n ";
  // The copy took over the nested reply as well; clearing it leaves "4713" under "4712" alone.
  blank.replies = {};
  post.replies = {reply, blank};
  auto saved = save_journey_comment_record(*store, post);
  // The blank reply fails the save, but the post and the replies before it are already written and
  // stay, as the next checks show.
  ASSERT_FALSE(saved);
  EXPECT_EQ(fmt_core_error(saved.error()), "Validation error: Seralune discussion cannot be empty");
  EXPECT_EQ(attributes("ORL-JOURNEY-COMMENT-4711", kCommentType)["CommentID"], "4711");
  EXPECT_EQ(attributes("ORL-JOURNEY-COMMENT-4713", kCommentType)["ParentID"], "4712");
  EXPECT_EQ(attributes("ORL-JOURNEY-COMMENT-4714", kCommentType), nullptr);

  SeraluneCommentDto feed = post;
  // Week 0 with a parent that is no stored comment makes this a reply to a feed post, with its own
  // address, origin and category.
  feed.id = "5000";
  feed.week_number = 0;
  feed.parent_id = "admin-post-12";
  feed.replies = {};
  ASSERT_TRUE(upsert_journey_comment(*store, feed));
  auto element = **store->get_element("ORL-JOURNEY-COMMENT-5000", kCommentType);
  EXPECT_EQ(element.element_address, "Orlendel/Journey/2026-september/FeedPosts/admin-post-12/Replies/5000");
  EXPECT_EQ(element.element_origin, "admin-post-12");
  EXPECT_EQ(element.element_meta_data,
            R"({"category":"SeraluneFeedReply","remoteSynced":true,"source":"wordpress/orlendel-discussion-save"})");

  SeraluneCommentDto long_id = feed;
  long_id.id = std::string(129, 'x');
  EXPECT_EQ(fmt_core_error(upsert_journey_comment(*store, long_id).error()),
            "Validation error: Orlendel discussion returned an invalid identifier");

  // "4712" names "4711" as its parent and goes with it; "4713" names "4712" and stays.
  ASSERT_TRUE(delete_journey_comment_record(*store, "4711"));
  EXPECT_EQ(attributes("ORL-JOURNEY-COMMENT-4711", kCommentType), nullptr);
  EXPECT_EQ(attributes("ORL-JOURNEY-COMMENT-4712", kCommentType), nullptr);
  EXPECT_NE(attributes("ORL-JOURNEY-COMMENT-4713", kCommentType), nullptr);
  // Deleting a comment that is not stored counts as success.
  EXPECT_TRUE(delete_journey_comment_record(*store, "never-stored"));
}

TEST_F(JourneyModel, JournalEntriesKeepTheirVoiceNoteInStep) {
  full_cohort("c");
  SeraluneJournalEntryDto entry;
  entry.id = "e1";
  entry.cohort_id = "c";
  entry.week_number = 2;
  // The stored week has lessons 1 and 2.
  entry.lesson_number = 9;
  entry.author_name = std::string(150, 'n');
  entry.emotion = " calm ";
  // The body is left empty, so the voice note alone makes the entry valid; the blanks around the
  // URL must not matter.
  entry.audio_data_url = " data:audio/mp4;base64,AAEC ";
  entry.created_at = 42;
  ASSERT_TRUE(upsert_journey_journal_entry(*store, entry));
  json stored = attributes("ORL-JOURNEY-JOURNAL-e1", kJournalType);
  // A name of 150 characters is cut to 120 rather than refused.
  EXPECT_EQ(stored["AuthorName"], std::string(120, 'n'));
  EXPECT_EQ(stored["LessonNumber"], 0);  // 9 is not a lesson of the week
  EXPECT_EQ(stored["Emotion"], " calm ");
  EXPECT_EQ(stored["AudioFileID"], "ORL-JOURNEY-AUDIO-e1");
  // The file name is built from the week number, the creation time 42 and an extension that
  // follows from audio/mp4.
  EXPECT_EQ(attributes("ORL-JOURNEY-AUDIO-e1", kAudioFileType)["FileName"], "seralune-week-2-voice-note-42.m4a");

  // The same entry is written again without a voice note, so both the audio element and the
  // reference to it must disappear.
  entry.audio_data_url = "";
  entry.body = "Text";
  // A blank author name is replaced by a fallback text instead of failing the entry.
  entry.author_name = " ";
  entry.lesson_number = 2;
  ASSERT_TRUE(upsert_journey_journal_entry(*store, entry));
  stored = attributes("ORL-JOURNEY-JOURNAL-e1", kJournalType);
  EXPECT_EQ(stored["AuthorName"], "Journey participant");
  EXPECT_EQ(stored["LessonNumber"], 2);
  EXPECT_EQ(stored["AudioFileID"], "");
  EXPECT_EQ(attributes("ORL-JOURNEY-AUDIO-e1", kAudioFileType), nullptr);

  // The cohort has no week 76, so the entry is refused, and the earlier copy is still there for
  // the delete below.
  entry.week_number = 76;
  EXPECT_EQ(fmt_core_error(upsert_journey_journal_entry(*store, entry).error()),
            "Storage error: Seralune week '76' for cohort 'c' not found");
  ASSERT_TRUE(delete_journey_journal_record(*store, " e1 "));
  EXPECT_EQ(attributes("ORL-JOURNEY-JOURNAL-e1", kJournalType), nullptr);
}

// A week reply mirrored whole: the same entry listed twice ends as its last listing says, and a
// refused post does not take its replies with it.
class WeekMirror : public JourneyModel {
 protected:
  // Holds its own strings because the callback receives views, which need not outlive the call.
  struct Refusal {
    std::string kind, id, text;
    friend bool operator==(const Refusal&, const Refusal&) = default;
  };
  // Runs the discussions and then the entries through one owner check and one batch, as a whole
  // reply is handled. A failure on the way returns before commit, so nothing of the batch is
  // written.
  Status mirror(const std::vector<SeraluneCommentDto>& discussions, const std::vector<SeraluneJournalEntryDto>& entries) {
    JourneyOwners owners(*store);
    MirrorWrites writes(*store, MirrorWrites::Mode::Batched);
    const MirrorRefusal refused = [&](std::string_view kind, std::string_view id, const CoreError& why) {
      refusals.push_back({std::string(kind), std::string(id), fmt_core_error(why)});
    };
    for (const auto& discussion : discussions) {
      if (auto written = upsert_journey_comment(writes, owners, discussion, &refused); !written) return written;
    }
    for (const auto& entry : entries) {
      if (auto written = upsert_journey_journal_entry(writes, owners, entry, &refused); !written) return written;
    }
    return writes.commit();
  }
  static SeraluneJournalEntryDto entry(std::string voice_note) {
    SeraluneJournalEntryDto e;
    e.id = "e1";
    // GCC 12 takes the standard library's inlined copy of a literal into a string for an
    // overlapping one (a false -Wrestrict of that compiler).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    e.cohort_id = "c";
#pragma GCC diagnostic pop
    e.week_number = 2;
    e.body = "Text";
    e.audio_data_url = std::move(voice_note);
    return e;
  }
  static SeraluneCommentDto comment(std::string id, std::string parent, std::string body) {
    SeraluneCommentDto c;
    c.id = std::move(id);
    c.parent_id = std::move(parent);
    c.cohort_id = "c";
    c.week_number = 2;
    c.author_name = "Ada";
    c.body = std::move(body);
    return c;
  }
  // Grows over all mirror calls of a test; it is not cleared in between.
  std::vector<Refusal> refusals;
};

TEST_F(WeekMirror, AVoiceNoteExistsExactlyWhenTheLastListingOfItsEntryNamesIt) {
  full_cohort("c");
  const std::string voice = "data:audio/mp4;base64,AAEC";
  struct Case {
    std::vector<std::string> listings;  // the voice note of each listing of the entry, in reply order
    bool stored_before;
    bool voice_note_after;
  };
  // In {voice, ""} the removal must cancel the pending write. In {voice, "", voice} the last write
  // must survive the removal, which works because commit deletes before it saves.
  const Case cases[] = {
      {{voice, ""}, false, false}, {{voice, ""}, true, false}, {{"", voice}, false, true},
      {{"", voice}, true, true},   {{voice, voice}, true, true}, {{voice, "", voice}, false, true},
  };
  // The cases share one store and one entry id, so a leftover from the case before is deleted
  // first.
  for (const auto& c : cases) {
    (void)delete_journey_journal_record(*store, "e1");
    if (c.stored_before) {
      // Goes through the straight overload, so the voice note is already in the store when the
      // batch runs.
      ASSERT_TRUE(upsert_journey_journal_entry(*store, entry(voice)));
    }
    std::vector<SeraluneJournalEntryDto> entries;
    for (const auto& listing : c.listings) entries.push_back(entry(listing));
    ASSERT_TRUE(mirror({}, entries));
    const std::string expected_id = c.voice_note_after ? "ORL-JOURNEY-AUDIO-e1" : "";
    EXPECT_EQ(attributes("ORL-JOURNEY-JOURNAL-e1", kJournalType)["AudioFileID"], expected_id)
        << ::testing::PrintToString(c.listings);
    // The reference in the entry and the audio element are checked apart, since one could be right
    // while the other is stale.
    EXPECT_EQ(attributes("ORL-JOURNEY-AUDIO-e1", kAudioFileType) != nullptr, c.voice_note_after)
        << ::testing::PrintToString(c.listings);
  }
}

TEST_F(WeekMirror, RepliesOfARefusedPostAreMirroredOrEachRefusedOnItsOwn) {
  full_cohort("c");
  SeraluneCommentDto post = comment("p1", "", " ");
  SeraluneCommentDto good = comment("r1", "p1", "A reply");
  SeraluneCommentDto nested = comment("r3", "r2", "Nested under a refused reply");
  // One character over the limit of 5000.
  SeraluneCommentDto bad = comment("r2", "p1", std::string(5001, 'x'));
  bad.replies = {nested};
  post.replies = {good, bad};
  // The mirror still reports success, because refusals go to the callback and do not end it.
  ASSERT_TRUE(mirror({post}, {}));
  EXPECT_EQ(attributes("ORL-JOURNEY-COMMENT-p1", kCommentType), nullptr);
  // The reply keeps the id of its refused parent, although no such comment is stored.
  EXPECT_EQ(attributes("ORL-JOURNEY-COMMENT-r1", kCommentType)["ParentID"], "p1");
  EXPECT_EQ(attributes("ORL-JOURNEY-COMMENT-r2", kCommentType), nullptr);
  EXPECT_EQ(attributes("ORL-JOURNEY-COMMENT-r3", kCommentType)["ParentID"], "r2");
  // Refusals arrive in the order the tree is walked, and the accepted replies r1 and r3 are not
  // among them.
  const std::vector<Refusal> expected = {
      {"discussion", "p1", "Validation error: Seralune discussion cannot be empty"},
      {"discussion", "r2", "Validation error: Seralune discussion cannot exceed 5000 characters"},
  };
  EXPECT_EQ(refusals, expected);
}

TEST_F(JourneyModel, SeveralElementsAreLookedUpByIdAtOnceDurableOrTemporary) {
  put("A", kCohortType, {{"CohortID", "a"}});
  // B is cached rather than inserted, so the lookup has to cover temporary elements too.
  ASSERT_TRUE(store->cache_element(new_element_of_type("B", kCohortType, std::nullopt, {{"CohortID", "b"}})));
  put("D\"quoted", kCohortType, {{"CohortID", "d"}});
  // C is not stored, the quote must not break the query, and the last id is not valid UTF-8;
  // neither C nor that id may cause an error.
  const std::vector<std::string> ids = {"A", "B", "C", "D\"quoted", std::string("\xff")};
  auto found = get_elements_by_ids(*store, kCohortType, ids);
  ASSERT_TRUE(found) << fmt_core_error(found.error());
  std::set<std::string> names;
  for (const auto& element : *found) names.insert(element.element_id);
  EXPECT_EQ(names, (std::set<std::string>{"A", "B", "D\"quoted"}));
  // Finding nothing is an empty result, not a failure.
  EXPECT_TRUE(get_elements_by_ids(*store, kCohortType, std::vector<std::string>{"C"})->empty());
}

}  // namespace
}  // namespace fellgrove::journey
