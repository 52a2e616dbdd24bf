/*
 * Checks that section searches answer from the rows as they stand in the store, while one cached
 * index is kept current by reading changed sections again instead of being built anew. A search
 * makes sure the seed records are stored, brings the SectionIndexCache up to date, then returns
 * hits in book order with the user's marks. Rows change either through the searching store, which
 * remembers a limited number of its own writes, or through another SQLite connection, which shows
 * only in the row stamps. The counters builds() and sections_indexed() let a test assert the work
 * done as well as the hits. The first search seeds an empty store, so tests search or seed once
 * before they change rows.
 */
#include "book_reader/section_index.hpp"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "book_reader/reading_progress.hpp"
#include "book_reader/row_stamps.hpp"
#include "boot/local_product_seed.hpp"
#include "book_reader/section_search.hpp"
#include "book_reader/tests/reader_fixture.hpp"

namespace fellgrove {
namespace {

using testing::book_seed_records;
using testing::record_by_id;
using testing::random_key;
using testing::SectionText;
using testing::TempStore;

// Four sections, the base of the counts below. The words are chosen for the searches: "lantern" is
// in text-0001 and manual-0001, "stones" only in text-0002, and "an" occurs inside a word or as
// the start of one in all four.
std::vector<SeedRecord> library() {
  return book_seed_records({{"Opening", "A lantern by the river."}, {"Second", "Stones and water."}},
                           {{"Lesson 1", "Nothing I see means anything."}}, {{"Trust", "Quiet lantern trust."}});
}

// The stored element of `record` replaced by one with its attributes (and a new revision).
void rewrite(StorageState& store, const SeedRecord& record) {
  auto element = seed_record_element(record);
  // A failed ASSERT returns from this helper only. The failure is recorded, but the calling test
  // runs on.
  ASSERT_TRUE(element);
  auto updated = store.update_element(*element);
  ASSERT_TRUE(updated) << fmt_core_error(updated.error());
}

// GoogleTest makes a new fixture object for each test, so every test starts with an empty store,
// the full library and a cache whose counters are at zero. Nothing is seeded here: that happens in
// the first search.
class SectionIndexCacheTest : public ::testing::Test {
 protected:
  // Returns the section ids in the order of the hits. ASSERT needs a function returning void, so a
  // failed search is recorded with EXPECT and gives an empty list; tests that expect an error call
  // reader_search_sections themselves.
  std::vector<std::string> ids(std::string_view query, std::string_view user = "alice") {
    auto hits = reader_search_sections(t.storage(), seeds, query, {}, user, key.span(), 120, cache);
    EXPECT_TRUE(hits) << fmt_core_error(hits.error());
    std::vector<std::string> out;
    if (hits) {
      for (const auto& h : *hits) out.push_back(h.section_id);
    }
    return out;
  }

  // The stored section of seed record `id` rewritten with this plain text.
  void rewrite_plain_text(std::string_view id, std::string_view plain_text) {
    // A changed copy: the record in seeds keeps its first text, so a section that is later deleted
    // comes back from the seed with the old words.
    SeedRecord changed = record_by_id(seeds, id);
    changed.attributes["PlainText"] = plain_text;
    rewrite(t.storage(), changed);
  }

  TempStore t;
  // Passed to each search as the records that must be stored. A test that removes a section for
  // good has to replace this list too, or the next search stores the section again.
  std::vector<SeedRecord> seeds = library();
  SecretBytes key = random_key();
  SectionIndexCache cache;
};

// Text comes before Manual in the book order, and the comparisons are of whole vectors, so this
// checks the order as well as the ids.
const std::vector<std::string> kLanternHits{"text-0001", "manual-0001"};

// The first search builds the index; the other two, one in capitals and one for another word,
// leave the count at 1. Letter case makes no difference to a match.
TEST_F(SectionIndexCacheTest, RepeatedSearchesShareOneIndex) {
  EXPECT_EQ(ids("lantern"), kLanternHits);
  EXPECT_EQ(ids("LANTERN"), kLanternHits);
  EXPECT_EQ(ids("stones"), (std::vector<std::string>{"text-0002"}));
  EXPECT_EQ(cache.builds(), 1u);
}

// The marks and the engine metadata are stored outside the section rows, so writing them must not
// cost a build. The hits still have to carry the new marks, which therefore cannot come from what
// was indexed before.
TEST_F(SectionIndexCacheTest, WritesOfOtherElementsKeepTheIndexAndTheMarksStayCurrent) {
  ASSERT_EQ(ids("lantern"), kLanternHits);
  ASSERT_TRUE(reader_set_section_state(t.storage(), "manual-0001", true, true, "alice", key.span()));
  ASSERT_TRUE(t.storage().set_engine_metadata("marker", "x"));
  auto hits = reader_search_sections(t.storage(), seeds, "lantern", {}, "alice", key.span(), 120, cache);
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->size(), 2u);
  // Entry 1 is manual-0001, the section marked above, since text-0001 is listed first.
  EXPECT_TRUE((*hits)[1].completed);
  EXPECT_TRUE((*hits)[1].bookmarked);
  EXPECT_EQ(cache.builds(), 1u);
}

// Text and title are both changed, because both are searched: "renamed" occurs in the new title
// alone. The old word must stop matching, so the earlier entry has to be replaced and not merely
// added to.
TEST_F(SectionIndexCacheTest, ARewrittenSectionIsSearchedAsStored) {
  ASSERT_EQ(ids("stones"), (std::vector<std::string>{"text-0002"}));
  SeedRecord changed = record_by_id(seeds, "ACIM-SECTION-TEXT-0002");
  changed.attributes["PlainText"] = "Fresh Meadow words.";
  changed.attributes["Title"] = "Renamed";
  rewrite(t.storage(), changed);
  EXPECT_TRUE(ids("stones").empty());
  EXPECT_EQ(ids("fresh meadow"), (std::vector<std::string>{"text-0002"}));
  EXPECT_EQ(ids("renamed"), (std::vector<std::string>{"text-0002"}));
  // The rewritten section alone was read and indexed again.
  EXPECT_EQ(cache.builds(), 1u);
  // Four sections from the build and one for the rewritten row.
  EXPECT_EQ(cache.sections_indexed(), 5u);
}

// The search after the delete stores the section again from seeds. "stones" must then match and
// "meadow" must not, so the index has to drop the rewritten text as well as take in the seeded
// one.
TEST_F(SectionIndexCacheTest, ASectionRewrittenAndThenDeletedIsSeededAgain) {
  ASSERT_EQ(ids("stones"), (std::vector<std::string>{"text-0002"}));
  rewrite_plain_text("ACIM-SECTION-TEXT-0002", "Fresh Meadow words.");
  ASSERT_EQ(ids("meadow"), (std::vector<std::string>{"text-0002"}));
  ASSERT_TRUE(t.storage().delete_element("ACIM-SECTION-TEXT-0002", "ACIMSection"));
  EXPECT_EQ(ids("stones"), (std::vector<std::string>{"text-0002"}));
  EXPECT_TRUE(ids("meadow").empty());
}

TEST_F(SectionIndexCacheTest, SectionsRewrittenBetweenSearchesAreEachSearchedAsStored) {
  ASSERT_EQ(ids("lantern"), kLanternHits);
  // Two writes to one row fall between searches, and only the second may count: the first still
  // says "lantern" and would wrongly list manual-0001. The round number makes each text new, so an
  // entry left from an earlier round cannot match.
  for (int round = 0; round < 3; ++round) {
    rewrite_plain_text("ACIM-SECTION-MANUAL-0001", fmt::format("A lantern, round {}.", round));
    rewrite_plain_text("ACIM-SECTION-MANUAL-0001", fmt::format("No light, round {}.", round));
    EXPECT_EQ(ids("lantern"), (std::vector<std::string>{"text-0001"}));
    EXPECT_EQ(ids(fmt::format("round {}", round)), (std::vector<std::string>{"manual-0001"}));
  }
  // Each round read the one rewritten section again, once.
  EXPECT_EQ(cache.builds(), 1u);
  EXPECT_EQ(cache.sections_indexed(), 4u + 3u);
}

// What another connection does to the file is seen only through the row stamps.
void write_through_another_connection(StorageState& store, std::string_view sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(store.database_path().c_str(), &db), SQLITE_OK);
  // The string copy gives SQLite the terminating null that a string_view does not promise. EXPECT
  // rather than ASSERT lets the close below run after a failure too.
  EXPECT_EQ(sqlite3_exec(db, std::string(sql).c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// After rows were read again because of the store's own writes, the held stamps must be those of
// the new rows. Otherwise the full comparison at the end would take them for changed and raise
// sections_indexed once more.
TEST_F(SectionIndexCacheTest, RowsReadAgainAfterTheirWritesAreNotReadOnceMoreWhenAllStampsAreCompared) {
  ASSERT_EQ(ids("stones"), (std::vector<std::string>{"text-0002"}));
  // A rewrite keeps its one row; a temporary copy beside a stored section adds a second row.
  rewrite_plain_text("ACIM-SECTION-TEXT-0002", "Fresh Meadow words.");
  EXPECT_EQ(ids("meadow"), (std::vector<std::string>{"text-0002"}));
  SeedRecord copied = record_by_id(seeds, "ACIM-SECTION-MANUAL-0001");
  copied.attributes["PlainText"] = "Meadow copy held aside.";
  // The copy has the id of manual-0001 and contains "Meadow", so a search that read it in place of
  // the stored row would list the manual too.
  ASSERT_TRUE(t.storage().cache_element(*seed_record_element(copied)));
  EXPECT_EQ(ids("meadow"), (std::vector<std::string>{"text-0002"}));  // the stored row is the one listed
  // Four from the build, one for the rewritten text-0002 and one for manual-0001, whose id was
  // written by the copy.
  EXPECT_EQ(cache.sections_indexed(), 4u + 2u);

  // The file changes under another connection: every stamp is read and compared with those held.
  write_through_another_connection(t.storage(), "CREATE TABLE other_rows (x)");
  EXPECT_EQ(ids("meadow"), (std::vector<std::string>{"text-0002"}));
  EXPECT_EQ(ids("lantern"), kLanternHits);
  EXPECT_EQ(cache.sections_indexed(), 4u + 2u);
  EXPECT_EQ(cache.builds(), 1u);
}

// Covers the list of written rows by itself, without an index. A reader keeps a token and later
// asks what was written since; it gets either a complete list or none, and none means that every
// row has to be looked at.
TEST(StoreChanges, NameTheRowsWrittenThroughTheStoreSinceAToken) {
  TempStore t;
  std::vector<SeedRecord> seeds = library();
  ASSERT_TRUE(ensure_acim_catalog_seed(t.storage(), seeds));
  auto before = read_section_search_token(t.storage());
  ASSERT_TRUE(before);
  // One id is written twice and the order is not alphabetical, while the list expected below has
  // each id once, in sorted order.
  for (const char* id : {"ACIM-SECTION-TEXT-0002", "ACIM-SECTION-TEXT-0001", "ACIM-SECTION-TEXT-0002"}) {
    rewrite(t.storage(), record_by_id(seeds, id));
  }
  auto changes = read_section_search_changes(t.storage(), *before);
  ASSERT_TRUE(changes);
  ASSERT_TRUE(changes->written);
  EXPECT_EQ(changes->written->at(0),
            (std::vector<std::string>{"ACIM-SECTION-TEXT-0001", "ACIM-SECTION-TEXT-0002"}));
  // The list has one entry for each watched kind of row. Only sections were written, so the second
  // entry is present but empty.
  EXPECT_TRUE(changes->written->at(1).empty());
  // The returned token is the current one, so a reader can keep it as the starting point of its
  // next question.
  EXPECT_EQ(changes->token, *read_section_search_token(t.storage()));

  // More writes than the store keeps in mind: no list, the reader reads every row again.
  for (std::size_t i = 0; i <= ElementChangeFeed::kKeptWrites; ++i) {
    rewrite(t.storage(), record_by_id(seeds, "ACIM-SECTION-TEXT-0001"));
  }
  changes = read_section_search_changes(t.storage(), *before);
  ASSERT_TRUE(changes);
  EXPECT_FALSE(changes->written);

  // A write through another connection is not in the list either.
  auto now = read_section_search_token(t.storage());
  write_through_another_connection(t.storage(), "CREATE TABLE other_rows (x)");
  changes = read_section_search_changes(t.storage(), *now);
  ASSERT_TRUE(changes);
  EXPECT_FALSE(changes->written);
}

// Removal needs three steps that agree: the book structure no longer lists the section, the row is
// deleted, and the seed list lacks it. The index then drops the entry without a build and without
// reading any section, so the count stays at 4.
TEST_F(SectionIndexCacheTest, ARemovedSectionIsGoneFromTheNextSearch) {
  ASSERT_EQ(ids("stones"), (std::vector<std::string>{"text-0002"}));
  // The library without its second Text section, as a new built-in version would store it.
  std::vector<SeedRecord> shorter = book_seed_records({{"Opening", "A lantern by the river."}},
                                                      {{"Lesson 1", "Nothing I see means anything."}},
                                                      {{"Trust", "Quiet lantern trust."}});
  rewrite(t.storage(), record_by_id(shorter, "IAM-VEYRITH-TEXT"));
  ASSERT_TRUE(t.storage().delete_element("ACIM-SECTION-TEXT-0002", "ACIMSection"));
  // With the old list the next search would store text-0002 again, and the shortened structure
  // would not order it.
  seeds = shorter;
  EXPECT_TRUE(ids("stones").empty());
  EXPECT_EQ(ids("lantern"), kLanternHits);
  EXPECT_EQ(cache.builds(), 1u);
  EXPECT_EQ(cache.sections_indexed(), 4u);
}

// The index is shared between users, but who may see a book structure is decided for each search.
// Bob's failure must neither come from nor spoil the index that answers Alice.
TEST_F(SectionIndexCacheTest, OneIndexServesEveryUserAndABookStructureOnlyItsOwnerSeesAnswersAsTheirView) {
  EXPECT_EQ(ids("lantern", "alice"), kLanternHits);
  EXPECT_EQ(ids("lantern", "bob"), kLanternHits);
  EXPECT_EQ(cache.builds(), 1u);

  // A settings structure shows to its owner only: for anyone else the Manual has no order.
  auto manual = seed_record_element(record_by_id(seeds, "IAM-VEYRITH-MANUAL"));
  ASSERT_TRUE(manual);
  // Together with the owner id set next, this hides the Manual's structure from Bob while Alice
  // still sees it. The section rows stay as they were.
  manual->element_meta_data = R"({"iam_type":"UserSettings"})";
  manual->element_owner_id = "alice";
  ASSERT_TRUE(t.storage().update_element(*manual));
  EXPECT_EQ(ids("lantern", "alice"), kLanternHits);
  auto bob = reader_search_sections(t.storage(), seeds, "lantern", {}, "bob", key.span(), 120, cache);
  ASSERT_FALSE(bob);
  EXPECT_EQ(fmt_core_error(bob.error()), "Storage error: ACIM manual IAM sequence not found");
  // The indexed search must fail in the same words as loading the sections directly for that user.
  EXPECT_EQ(fmt_core_error(load_acim_sections(t.storage(), "bob").error()), fmt_core_error(bob.error()));
  EXPECT_EQ(cache.builds(), 1u);
}

// "an" matches inside words, as in "lantern" and "means", so all four sections are hits and their
// whole order can be compared.
TEST_F(SectionIndexCacheTest, AReorderedBookStructureReordersTheHits) {
  ASSERT_EQ(ids("an"), (std::vector<std::string>{"text-0001", "text-0002", "workbook-0001", "manual-0001"}));
  // Second section first: the structure made from this list is what orders the hits, not the
  // numbers in the ids.
  std::vector<SeedRecord> text_sections{record_by_id(seeds, "ACIM-SECTION-TEXT-0002"),
                                        record_by_id(seeds, "ACIM-SECTION-TEXT-0001")};
  rewrite(t.storage(), book_structure_elements("text", "text", text_sections));
  EXPECT_EQ(ids("an"), (std::vector<std::string>{"text-0002", "text-0001", "workbook-0001", "manual-0001"}));
  // A section rewritten after that is searched in its new place.
  rewrite_plain_text("ACIM-SECTION-TEXT-0001", "An ember by the river.");
  // The new text still contains "an", so text-0001 stays a hit and must keep its new second place
  // after being read again.
  EXPECT_EQ(ids("an"), (std::vector<std::string>{"text-0002", "text-0001", "workbook-0001", "manual-0001"}));
  EXPECT_EQ(ids("ember"), (std::vector<std::string>{"text-0001"}));
  EXPECT_TRUE(ids("lantern by").empty());
  EXPECT_EQ(cache.builds(), 1u);
}

TEST_F(SectionIndexCacheTest, ANewSeedVersionRewritesAndReindexesWithTheSameAnswers) {
  ASSERT_EQ(ids("lantern"), kLanternHits);
  // An older version in the store makes the next search write all the seed records again. The
  // answers stay the same, but this is paid for with a second build.
  ASSERT_TRUE(t.storage().set_engine_metadata("acim_catalog_reference_seed_version", "2025-01-01-v0"));
  EXPECT_EQ(ids("lantern"), kLanternHits);
  // The first star takes the value out of the result, the second the stored text out of the
  // optional. The search has put the current version back.
  EXPECT_EQ(**t.storage().get_engine_metadata("acim_catalog_reference_seed_version"), "2026-09-07-v1");
  EXPECT_EQ(cache.builds(), 2u);
}

// The hits alone could come from an index that missed the delete, so the stored row is looked up
// afterwards as well.
TEST_F(SectionIndexCacheTest, ADeletedSectionIsSeededAgainBeforeTheSearch) {
  ASSERT_EQ(ids("lantern"), kLanternHits);
  ASSERT_TRUE(t.storage().delete_element("ACIM-SECTION-MANUAL-0001", "ACIMSection"));
  EXPECT_EQ(ids("lantern"), kLanternHits);
  EXPECT_TRUE(*t.storage().get_element("ACIM-SECTION-MANUAL-0001", "ACIMSection"));
}

// Writes the row with plain SQL, so that no store object takes part in the change and the
// searching store has only the file to notice it by.
TEST_F(SectionIndexCacheTest, AWriteThroughAnotherConnectionIsSeen) {
  ASSERT_EQ(ids("stones"), (std::vector<std::string>{"text-0002"}));  // seeds: the store changes
  ASSERT_EQ(ids("stones"), (std::vector<std::string>{"text-0002"}));  // confirmed unchanged from here
  SeedRecord changed = record_by_id(seeds, "ACIM-SECTION-TEXT-0002");
  changed.attributes["PlainText"] = "Words from elsewhere.";
  const Element element = *seed_record_element(changed);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(t.storage().database_path().c_str(), &db), SQLITE_OK);
  // Text and revision must change together: the stamps hold the revision but not the blob, so new
  // text under an old revision would go unnoticed. The table name is formatted in because SQLite
  // cannot bind an identifier; the values are bound.
  const std::string sql = fmt::format("UPDATE \"{}\" SET element_data_blob = ?1, element_revision = ?2 WHERE element_id = ?3",
                                      t.storage().durable_table_spec("ACIMSection").table_name);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
  sqlite3_bind_blob(stmt, 1, element.element_data_blob->data(), static_cast<int>(element.element_data_blob->size()),
                    SQLITE_TRANSIENT);
  sqlite3_bind_text(stmt, 2, element.element_revision->c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(stmt, 3, element.element_id.c_str(), -1, SQLITE_TRANSIENT);
  // EXPECT lets the statement be finalized and the connection closed after a failure. The order of
  // those two matters, since sqlite3_close refuses while a statement is still open.
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
  sqlite3_finalize(stmt);
  sqlite3_close(db);

  EXPECT_EQ(ids("elsewhere"), (std::vector<std::string>{"text-0002"}));
}

// A second store on the same file, as another program on the same folder would hold it: its
// writes are never counted by the first store's connection, only SQLite's data version moves.
std::unique_ptr<StorageState> another_connection(StorageState& store) {
  // Same folder, namespaces and dimensions, so both stores work on the same database file and
  // tables, each through its own connection.
  auto other = std::make_unique<StorageState>(store.product_dir(), store.namespaces(), store.enabled_dimensions(),
                                              StoreTypes{});
  auto opened = other->initialize_storage();
  EXPECT_TRUE(opened) << fmt_core_error(opened.error());
  return other;
}

// The searching store opens a file seeded before, as a program started on an existing folder
// does: it holds no copy of the book structures, so it sees the other connection's as stored.
TEST(SectionIndexOutsideChanges, WhatAnotherConnectionWritesIsSearchedAsStored) {
  // One outside change and the searches that follow it. An empty error means that every search
  // must succeed; otherwise each must fail with that text and the expected ids are not used.
  struct Case {
    const char* name;
    std::function<void(StorageState& other, std::vector<SeedRecord>& seeds)> change;
    std::vector<std::pair<std::string, std::vector<std::string>>> searches;  // query, expected ids
    std::string error;  // of every search, when it fails
  };
  // Shared by the first three cases, which differ in what happens to the rewritten row before the
  // next search.
  auto elsewhere = [](StorageState& other, std::vector<SeedRecord>& seeds) {
    SeedRecord changed = record_by_id(seeds, "ACIM-SECTION-TEXT-0002");
    changed.attributes["PlainText"] = "Words from elsewhere.";
    rewrite(other, changed);
  };
  const Case cases[] = {
      {"a rewritten section",
       elsewhere,
       {{"elsewhere", {"text-0002"}}, {"stones", {}}, {"lantern", kLanternHits}},
       ""},
      {"a rewritten and then removed section is seeded again",
       [&](StorageState& other, std::vector<SeedRecord>& seeds) {
         elsewhere(other, seeds);
         ASSERT_TRUE(other.delete_element("ACIM-SECTION-TEXT-0002", "ACIMSection"));
       },
       {{"elsewhere", {}}, {"stones", {"text-0002"}}}, ""},
      {"an older seed version: every seed record is written again",
       [&](StorageState& other, std::vector<SeedRecord>& seeds) {
         // The rewrite has to be undone by the seeding that the old version sets off: "elsewhere"
         // finds nothing and "stones" matches again.
         elsewhere(other, seeds);
         ASSERT_TRUE(other.set_engine_metadata(kAcimSeedVersionKey, "2025-01-01-v0"));
       },
       {{"elsewhere", {}}, {"stones", {"text-0002"}}}, ""},
      {"a new section in its place in the book",
       [](StorageState& other, std::vector<SeedRecord>& seeds) {
         // Numbered 3 but listed between sections 1 and 2, so hits sorted by id or by time of
         // writing would not match the place the structure gives it.
         SeedRecord added = testing::section_seed("text", 3, {"Third", "Another lantern."});
         const SeedRecord structure = book_structure_elements(
             "text", "text", {record_by_id(seeds, "ACIM-SECTION-TEXT-0001"), added,
                              record_by_id(seeds, "ACIM-SECTION-TEXT-0002")});
         ASSERT_TRUE(other.save_elements_batch(
             std::vector<Element>{*seed_record_element(added), *seed_record_element(structure)}));
       },
       {{"lantern", {"text-0001", "text-0003", "manual-0001"}}, {"stones", {"text-0002"}}}, ""},
      {"a seed section removed from the file and from its book is seeded again, which no book orders",
       [](StorageState& other, std::vector<SeedRecord>& seeds) {
         // The seed list still has text-0002, so the search stores it again. The shortened
         // structure is left as it is, and the section then belongs to no book, which fails every
         // search.
         ASSERT_TRUE(other.delete_element("ACIM-SECTION-TEXT-0002", "ACIMSection"));
         rewrite(other, book_structure_elements("text", "text", {record_by_id(seeds, "ACIM-SECTION-TEXT-0001")}));
       },
       {{"lantern", {}}, {"stones", {}}},
       "Validation error: 1 ACIM section Elements are not sequenced by a book IAM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempStore t;
    std::vector<SeedRecord> seeds = library();
    ASSERT_TRUE(ensure_acim_catalog_seed(t.storage(), seeds));
    // Opened only after t.storage() has seeded the file. The change below comes through a third
    // store, so neither of these two makes it.
    auto searching = another_connection(t.storage());
    SecretBytes key = random_key();
    SectionIndexCache cache;
    auto ids = [&](std::string_view query) {
      auto hits = reader_search_sections(*searching, seeds, query, {}, "alice", key.span(), 120, cache);
      std::vector<std::string> out;
      if (!hits) {
        // The error text becomes the only entry, so success and failure are compared in the same
        // way below.
        out.push_back(fmt_core_error(hits.error()));
        return out;
      }
      for (const auto& hit : *hits) out.push_back(hit.section_id);
      return out;
    };
    ASSERT_EQ(ids("stones"), (std::vector<std::string>{"text-0002"}));
    ASSERT_EQ(ids("stones"), (std::vector<std::string>{"text-0002"}));  // confirmed unchanged from here
    // A copy, so a case cannot alter the records that the searches pass as seeds.
    std::vector<SeedRecord> other_seeds = seeds;
    // The temporary store lives to the end of this statement, so the other connection is closed
    // again before the first search.
    c.change(*another_connection(t.storage()), other_seeds);
    for (const auto& [query, expected] : c.searches) {
      EXPECT_EQ(ids(query), c.error.empty() ? expected : std::vector<std::string>{c.error}) << query;
    }
    EXPECT_EQ(**searching->get_engine_metadata(kAcimSeedVersionKey), kReferenceSeedVersion);
    EXPECT_TRUE(*searching->get_element("ACIM-SECTION-TEXT-0002", "ACIMSection"));
  }
}

// Changes 9 of 42 sections from outside, then one more. The work must follow the number of changed
// rows, not the size of the library.
TEST(SectionIndexOutsideChanges, ManySectionsRewrittenElsewhereAreEachReadOnce) {
  std::vector<testing::SectionText> text;
  for (int i = 1; i <= 40; ++i) text.push_back({fmt::format("Section {}", i), "Plain words."});
  std::vector<SeedRecord> seeds = book_seed_records(text, {{"W", "Workbook words."}}, {{"M", "Manual words."}});
  TempStore t;
  SecretBytes key = random_key();
  SectionIndexCache cache;
  auto ids = [&](std::string_view query) {
    auto hits = reader_search_sections(t.storage(), seeds, query, {}, "alice", key.span(), 120, cache);
    EXPECT_TRUE(hits) << fmt_core_error(hits.error());
    std::vector<std::string> out;
    for (const auto& hit : hits.value_or(std::vector<AcimSearchHitView>{})) out.push_back(hit.section_id);
    return out;
  };
  ASSERT_TRUE(ids("fresh").empty());
  ASSERT_TRUE(ids("fresh").empty());
  // The starting count is taken after two searches, when the build is done and the file has been
  // found unchanged.
  const std::size_t indexed = cache.sections_indexed();
  auto other = another_connection(t.storage());
  std::vector<std::string> rewritten;
  for (int i = 2; i <= 10; ++i) {
    // Padded to four digits, as the ids are: 2 gives text-0002 and 10 gives text-0010. Rising
    // numbers also leave the expected list in book order.
    SeedRecord changed = record_by_id(seeds, acim_section_element_id(fmt::format("text-{:04}", i)));
    changed.attributes["PlainText"] = "Fresh words.";
    rewrite(*other, changed);
    rewritten.push_back(fmt::format("text-{:04}", i));
  }
  EXPECT_EQ(ids("fresh"), rewritten);
  EXPECT_EQ(cache.sections_indexed(), indexed + 9);
  // The stamps held after that many changes still tell the next single one apart.
  SeedRecord last = record_by_id(seeds, "ACIM-SECTION-TEXT-0040");
  last.attributes["PlainText"] = "Fresh at the end.";
  rewrite(*other, last);
  rewritten.push_back("text-0040");
  EXPECT_EQ(ids("fresh"), rewritten);
  // Only text-0040 is added to the count. If the nine earlier stamps had not been taken over,
  // those sections would be read again here.
  EXPECT_EQ(cache.sections_indexed(), indexed + 10);
  EXPECT_EQ(cache.builds(), 1u);
}

// A section outside every book fails the whole search instead of being left out. The failure must
// not stick: the same cache answers again once the row is gone.
TEST_F(SectionIndexCacheTest, ASectionNoBookOrdersFailsTheSearchUntilAnotherConnectionRemovesIt) {
  ASSERT_EQ(ids("lantern"), kLanternHits);
  ASSERT_EQ(ids("lantern"), kLanternHits);
  auto other = another_connection(t.storage());
  ASSERT_TRUE(other->insert_element(*seed_record_element(testing::section_seed("text", 9, {"Loose", "A lantern."}))));
  auto failed = reader_search_sections(t.storage(), seeds, "lantern", {}, "alice", key.span(), 120, cache);
  ASSERT_FALSE(failed);
  EXPECT_EQ(fmt_core_error(failed.error()),
            "Validation error: 1 ACIM section Elements are not sequenced by a book IAM");
  // Unlike a deleted seed section this one does not come back, because section 9 is not in seeds.
  ASSERT_TRUE(other->delete_element("ACIM-SECTION-TEXT-0009", "ACIMSection"));
  EXPECT_EQ(ids("lantern"), kLanternHits);
}

TEST_F(SectionIndexCacheTest, TheMembersMarksSetThroughAnotherConnectionAreOnTheNextHits) {
  // Pairs of completed and bookmarked in hit order: text-0001 first, then manual-0001.
  auto marks = [&] {
    auto hits = reader_search_sections(t.storage(), seeds, "lantern", {}, "alice", key.span(), 120, cache);
    EXPECT_TRUE(hits) << fmt_core_error(hits.error());
    std::vector<std::pair<bool, bool>> out;
    for (const auto& hit : hits.value_or(std::vector<AcimSearchHitView>{})) {
      out.emplace_back(hit.completed, hit.bookmarked);
    }
    return out;
  };
  using Marks = std::vector<std::pair<bool, bool>>;
  ASSERT_EQ(marks(), (Marks{{false, false}, {false, false}}));
  auto other = another_connection(t.storage());
  ASSERT_TRUE(reader_set_section_state(*other, "manual-0001", true, false, "alice", key.span()));
  EXPECT_EQ(marks(), (Marks{{false, false}, {true, false}}));
  ASSERT_TRUE(reader_set_section_state(*other, "manual-0001", false, true, "alice", key.span()));
  // Bob marks the other hit under a key of his own. Alice's first pair must stay false, false, so
  // marks are kept apart by user.
  ASSERT_TRUE(reader_set_section_state(*other, "text-0001", true, true, "bob", random_key().span()));
  EXPECT_EQ(marks(), (Marks{{false, false}, {false, true}}));
  EXPECT_EQ(cache.builds(), 1u);
}

// The query plan of the stamp listing on the sections' table, one line per step.
std::string stamp_listing_plan(StorageState& store) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(store.database_path().c_str(), &db), SQLITE_OK);
  const std::string sql = fmt::format(
      "EXPLAIN QUERY PLAN SELECT element_id, element_revision, element_owner_id, element_meta_data FROM \"{}\"",
      store.durable_table_spec("ACIMSection").table_name);
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  std::string plan;
  // A failed prepare leaves the statement null and EXPECT does not return, hence the test for
  // null. Column 3 of a query plan row holds its description.
  while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
    plan += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3));
    plan += "\n";
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return plan;
}

TEST_F(SectionIndexCacheTest, TheStampsAreReadFromAnIndexOfTheirOwnThatAFileOfAnEarlierRunGains) {
  ASSERT_EQ(ids("stones"), (std::vector<std::string>{"text-0002"}));
  const std::string table = t.storage().durable_table_spec("ACIMSection").table_name;
  const std::string index = fmt::format("idx_{}_stamps", table);
  // A covering index holds all the listed columns, so the stamps are read without touching the
  // table rows and their text blobs.
  EXPECT_NE(stamp_listing_plan(t.storage()).find("USING COVERING INDEX " + index), std::string::npos)
      << stamp_listing_plan(t.storage());

  // A file written before the index existed: the next listing of the stamps adds it.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(t.storage().database_path().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, fmt::format("DROP INDEX \"{}\"", index).c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  // Confirms that the index is really gone; otherwise the check after the listing would prove
  // nothing.
  EXPECT_EQ(stamp_listing_plan(t.storage()).find(index), std::string::npos);
  auto stamps = list_element_row_stamps(t.storage(), "ACIMSection");
  ASSERT_TRUE(stamps) << fmt_core_error(stamps.error());
  EXPECT_EQ(stamps->size(), 4u);
  EXPECT_NE(stamp_listing_plan(t.storage()).find("USING COVERING INDEX " + index), std::string::npos);
  EXPECT_EQ(ids("stones"), (std::vector<std::string>{"text-0002"}));
}

// One wrong reference in a structure fails the search with the id it could not find. Neither the
// broken structure nor the failure may stay in the cache after the right structure is written
// back.
TEST_F(SectionIndexCacheTest, ABrokenLibraryFailsUntilMended) {
  ASSERT_EQ(ids("lantern"), kLanternHits);
  SeedRecord broken = record_by_id(seeds, "IAM-VEYRITH-MANUAL");
  broken.attributes["[1.1]"]["elementID"] = "ACIM-SECTION-NOWHERE";
  rewrite(t.storage(), broken);
  auto failed = reader_search_sections(t.storage(), seeds, "lantern", {}, "alice", key.span(), 120, cache);
  ASSERT_FALSE(failed);
  EXPECT_EQ(fmt_core_error(failed.error()),
            "Validation error: ACIM manual IAM references missing or duplicate section 'ACIM-SECTION-NOWHERE'");
  rewrite(t.storage(), record_by_id(seeds, "IAM-VEYRITH-MANUAL"));
  EXPECT_EQ(ids("lantern"), kLanternHits);
}

// The reader catalogue's seed and the one-time local seed alike.
TEST(SectionIndexAtSeed, TheSeedIndexesTheSectionsSoTheFirstSearchBuildsNothing) {
  for (const bool local_seed : {false, true}) {
    SCOPED_TRACE(local_seed ? "local seed" : "catalogue seed");
    TempStore t;
    const auto seeds = library();
    SecretBytes key = random_key();
    // Taken from the store before it is seeded, so its counters include what the seeding itself
    // does.
    SectionIndexCache& cache = t.storage().derived_cache<SectionIndexCache>();
    if (local_seed) {
      ProductBootContract contract;
      contract.seed_records = seeds;
      SeedHooks hooks;
      // The local seed reaches the index through this hook, whereas the catalogue seed below needs
      // none.
      hooks.index_sections = refresh_section_index;
      ASSERT_TRUE(seed_local_product_content(t.storage(), contract, hooks));
      // Records the current version by hand. With an older one the search would write the records
      // again and build a second time.
      ASSERT_TRUE(t.storage().set_engine_metadata(kAcimSeedVersionKey, kReferenceSeedVersion));
    } else {
      ASSERT_TRUE(ensure_acim_catalog_seed(t.storage(), seeds));
    }
    EXPECT_EQ(cache.builds(), 1u);
    auto hits = reader_search_sections(t.storage(), seeds, "lantern", {}, "alice", key.span(), 120);
    ASSERT_TRUE(hits) << fmt_core_error(hits.error());
    EXPECT_EQ(hits->size(), 2u);
    EXPECT_EQ(cache.builds(), 1u);
    EXPECT_EQ(cache.sections_indexed(), 4u);
  }
}

// The cache must notice that it is handed another store and never answer with the sections of the
// one before.
TEST(SectionIndexCacheStores, OneCacheServesEachStoreWithItsOwnSections) {
  SectionIndexCache cache;
  TempStore a;
  TempStore b;
  const auto seeds_a = library();
  const auto seeds_b = book_seed_records({{"Other", "Only lanterns here."}}, {{"W", "w"}}, {{"M", "m"}});
  SecretBytes key = random_key();
  auto search = [&](TempStore& t, const std::vector<SeedRecord>& seeds, std::string_view user) {
    auto hits = reader_search_sections(t.storage(), seeds, "lantern", {}, user, key.span(), 120, cache);
    EXPECT_TRUE(hits);
    return hits ? hits->size() : 0u;
  };
  EXPECT_EQ(search(a, seeds_a, "alice"), 2u);
  EXPECT_EQ(search(b, seeds_b, "alice"), 1u);
  EXPECT_EQ(search(a, seeds_a, "alice"), 2u);
  EXPECT_EQ(search(a, seeds_a, "bob"), 2u);
  // Store a, store b and the return to a cost one build each, so the index of a is not kept while
  // b is searched. Bob's search on a follows Alice's directly and adds none.
  EXPECT_EQ(cache.builds(), 3u);
}

}  // namespace
}  // namespace fellgrove
