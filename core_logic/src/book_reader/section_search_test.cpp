/*
 * Runs the section search against a small three-book library in a temporary store and checks
 * refusals, matching, the book filter, snippets, progress marks and the hit limit. The fixture
 * gives each test its own store, seed records and key, and its helpers reduce a search to a list
 * of section ids or to one snippet. The store starts unseeded and the first accepted query seeds
 * it, so tests that write progress search once before they do so.
 */
#include "book_reader/section_search.hpp"

#include <gtest/gtest.h>

#include "book_reader/reading_progress.hpp"
#include "book_reader/search_text.hpp"
#include "book_reader/tests/reader_fixture.hpp"
#include "support/utf8.hpp"

namespace fellgrove {
namespace {

using testing::book_seed_records;
using testing::random_key;
using testing::TempStore;

// With the "é" that follows it in the "Long" section this makes 280 characters but 281 bytes, so a
// cut counted in bytes would split the "é".
const std::string k279 = std::string(279, 'a');

// Section ids follow the position within each book, so "Across" is text-0005. Titles are searched
// as well as texts: a word added to either can change the expected hits, and "lantern" has to stay
// in exactly one section of each book.
std::vector<SeedRecord> search_library() {
  return book_seed_records(
      {
          {"Opening", "one river\n\ntwo lantern by\tthe   water\n\n\nthree lantern"},
          {"Morning Star", "Words without the other word."},
          {"Paragraphs", "first\n\nsecond\n\nthird\n\nfourth holds the quarry here"},
          {"Three feeds", "alpha\n\n\nbeta quarry"},
          {"Across", "ends here\n\nbegins there"},
          {"Long", k279 + "é" + "b quarrylong"},
          {"Exactly", std::string(272, 'x') + " exactly"},
          {"One more", std::string(273, 'y') + " exactly"},
      },
      {{"Lesson 1", "A lantern in the workbook."}},
      {{"Manual one", "A lantern for teachers."}});
}

class SectionSearch : public ::testing::Test {
 protected:
  Result<std::vector<AcimSearchHitView>> search(std::string_view query, std::vector<std::string> books = {},
                                                std::size_t limit = 120) {
    return reader_search_sections(t.storage(), seeds, query, books, "alice", key.span(), limit);
  }
  // The ids in the order the search gave them, so comparing whole lists also checks the order.
  std::vector<std::string> ids(std::string_view query, std::vector<std::string> books = {}) {
    auto hits = search(query, std::move(books));
    // A failed search also yields an empty list, and without this check it would pass where a test
    // expects no hits. The error is read only when the check fails.
    EXPECT_TRUE(hits) << fmt_core_error(hits.error());
    std::vector<std::string> out;
    if (hits) {
      for (const auto& h : *hits) out.push_back(h.section_id);
    }
    return out;
  }
  // Meant for queries that hit exactly one section. With more hits the test fails, though the
  // first hit's snippet is still returned.
  std::string snippet(std::string_view query) {
    auto hits = search(query);
    EXPECT_TRUE(hits && hits->size() == 1) << query;
    return hits && !hits->empty() ? hits->front().snippet : std::string();
  }

  TempStore t;
  std::vector<SeedRecord> seeds = search_library();
  SecretBytes key = random_key();
};

TEST_F(SectionSearch, QueriesShorterThanTwoCharactersAreRefusedBeforeAnythingIsRead) {
  // "é" is two bytes but one character, so it is refused only if the length is counted in
  // characters.
  for (std::string_view q : {"", "a", "  a \n", "\u00e9", " \u3000 "}) {
    auto r = search(q);
    ASSERT_FALSE(r) << q;
    EXPECT_EQ(fmt_core_error(r.error()), "Validation error: ACIM search requires at least two characters");
  }
  // The seed version is still unset, so the refusal came ahead of the seeding that a first search
  // does.
  EXPECT_FALSE(t.storage().get_engine_metadata("acim_catalog_reference_seed_version")->has_value());
  EXPECT_TRUE(search("ab"));
  EXPECT_TRUE(search("a b"));  // inner white space counts as a character
}

TEST_F(SectionSearch, MatchingIsCaseInsensitiveAndLiteral) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"lantern", {"text-0001", "workbook-0001", "manual-0001"}},
      {"LANTERN", {"text-0001", "workbook-0001", "manual-0001"}},
      {"  Lantern\n", {"text-0001", "workbook-0001", "manual-0001"}},
      {"star", {"text-0002"}},                    // the title only
      {"lantern by\tthe", {"text-0001"}},         // white space not collapsed for matching
      {"lantern  by", {}},                        // two spaces match no text with one
      {"ends here\n\nbegins", {"text-0005"}},     // a match across a paragraph break
      {"nothing matches this", {}},
  };
  for (const auto& [q, expected] : cases) EXPECT_EQ(ids(q), expected) << q;
}

TEST_F(SectionSearch, BookFilterIsExact) {
  EXPECT_EQ(ids("lantern", {"manual"}), (std::vector<std::string>{"manual-0001"}));
  // The filter names the manual first, yet the workbook hit comes first: the filter only selects,
  // and the order stays that of the index.
  EXPECT_EQ(ids("lantern", {"manual", "workbook"}), (std::vector<std::string>{"workbook-0001", "manual-0001"}));
  EXPECT_TRUE(ids("lantern", {"Manual"}).empty());
  // An unknown book gives no hits and no error, while the empty filter below lets all three books
  // through.
  EXPECT_TRUE(ids("lantern", {"novel"}).empty());
  EXPECT_EQ(ids("lantern", {}).size(), 3u);
}

TEST_F(SectionSearch, SnippetStartsAtTheFirstParagraphThatHoldsTheQuery) {
  // In the first case the query sits in the second paragraph, so the snippet leaves out both "one
  // river" and "three lantern", and the tab and the run of spaces each become one space. In the
  // last case no single paragraph holds the query, so the snippet is the whole text.
  const std::pair<const char*, std::string> cases[] = {
      {"lantern by", "two lantern by the water"},
      {"holds the quarry", "fourth holds the quarry here"},
      {"beta quarry", "beta quarry"},                 // three line feeds: one split, one feed left, collapsed
      {"star", "Words without the other word."},     // title match: the whole text from its start
      {"ends here\n\nbegins", "ends here begins there"},
  };
  for (const auto& [q, expected] : cases) EXPECT_EQ(snippet(q), expected) << q;
}

TEST_F(SectionSearch, SnippetCutsAt280CharactersNeverInsideACharacter) {
  // The match lies beyond the cut, so a snippet need not contain the query. The "é" is character
  // 280 and is kept whole, the "b" after it is dropped, and the three dots come on top, which
  // gives 283.
  std::string cut = snippet("quarrylong");
  EXPECT_EQ(cut, k279 + "é" + "...");
  EXPECT_EQ(utf8::length(cut), 283u);
  auto hits = *search("exactly");
  ASSERT_EQ(hits.size(), 2u);
  // 272 letters and the 8 characters of " exactly" make 280, which fits without dots. One letter
  // more makes 281, so the last "y" goes and the dots are added.
  EXPECT_EQ(hits[0].snippet, std::string(272, 'x') + " exactly");
  EXPECT_EQ(utf8::length(hits[0].snippet), 280u);
  EXPECT_EQ(hits[1].snippet, std::string(273, 'y') + " exactl...");
}

TEST_F(SectionSearch, HitsCarryTheUsersMarks) {
  ASSERT_TRUE(search("lantern"));  // seeds the catalogue
  ASSERT_TRUE(reader_set_section_state(t.storage(), "workbook-0001", true, false, "alice", key.span()));
  auto hits = *search("lantern");
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_FALSE(hits[0].completed);
  EXPECT_TRUE(hits[1].completed);
  EXPECT_FALSE(hits[1].bookmarked);
  EXPECT_EQ(hits[1].title, "Lesson 1");
  EXPECT_EQ(hits[1].book, "workbook");
  // The order is 1 although eight text sections come before this hit, so it is not a position
  // across the books.
  EXPECT_EQ(hits[1].sort_order, 1);
}

TEST_F(SectionSearch, OnlyTheMembersOwnProgressIsReadAndOnlyTheirKeyOpensIt) {
  ASSERT_TRUE(search("lantern"));  // seeds the catalogue
  SecretBytes bob_key = random_key();
  ASSERT_TRUE(reader_set_section_state(t.storage(), "workbook-0001", true, true, "bob", bob_key.span()));
  // A progress row of Bob's that no key opens: never read for Alice.
  Element unreadable = **t.storage().get_element("ACIM-PROGRESS-bob-workbook-0001", "ACIMReadingProgress");
  // The copy keeps the type and the other fields of Bob's valid row. Only the id, now for another
  // section, and the payload differ.
  unreadable.element_id = "ACIM-PROGRESS-bob-manual-0001";
  unreadable.element_data_blob = Bytes{1, 2, 3};
  ASSERT_TRUE(t.storage().insert_element(unreadable));
  // Alice marks the same section as Bob's unreadable row, so a mix-up of the two rows would show
  // in her hits.
  ASSERT_TRUE(reader_set_section_state(t.storage(), "manual-0001", false, true, "alice", key.span()));

  auto hits = search("lantern");
  ASSERT_TRUE(hits) << fmt_core_error(hits.error());
  ASSERT_EQ(hits->size(), 3u);
  // Bob has both marks set on this section, so either one being true here would mean his row had
  // leaked into Alice's search.
  EXPECT_FALSE((*hits)[1].completed);
  EXPECT_FALSE((*hits)[1].bookmarked);
  EXPECT_FALSE((*hits)[2].completed);
  EXPECT_TRUE((*hits)[2].bookmarked);

  // Alice's own progress under another key fails her search as it fails her catalogue.
  auto wrong_key = reader_search_sections(t.storage(), seeds, "lantern", {}, "alice", bob_key.span(), 120);
  // Nothing was written since the search above succeeded with Alice's own key, so marks kept from
  // that search must not answer for a different key.
  ASSERT_FALSE(wrong_key);
  EXPECT_EQ(fmt_core_error(wrong_key.error()), "Validation error: Veyrith progress element is missing SectionID");
}

TEST(SectionSearchLimit, LimitIsClampedAndHitsFollowReadingOrder) {
  std::vector<testing::SectionText> many;
  // 260 matching text sections are more than the cap of 250, so the scan stops before it reaches
  // the matching workbook section, whatever the limit.
  for (int i = 0; i < 260; ++i) many.push_back({"S", "common ground"});
  auto seeds = book_seed_records(many, {{"W", "common"}}, {{"M", "x"}});
  TempStore t;
  SecretBytes key = random_key();
  const std::pair<std::size_t, std::size_t> cases[] = {{0, 1}, {1, 1}, {120, 120}, {250, 250}, {251, 250}, {1000, 250}};
  for (auto [limit, expected] : cases) {
    auto hits = reader_search_sections(t.storage(), seeds, "common", {}, "alice", key.span(), limit);
    ASSERT_TRUE(hits) << fmt_core_error(hits.error());
    ASSERT_EQ(hits->size(), expected) << limit;
    EXPECT_EQ(hits->front().section_id, "text-0001");
    // The last id shows that the hits have no gaps: a limit of 120 ends at text-0120, and 1000 is
    // clamped and ends at text-0250.
    EXPECT_EQ(hits->back().section_id, fmt::format("text-{:04}", expected));
  }
}

}  // namespace
}  // namespace fellgrove
