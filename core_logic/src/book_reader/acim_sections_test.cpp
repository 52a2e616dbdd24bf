/*
 * Exercises the reader's section catalogue against a temporary store: seeding writes it, loading
 * and finding read it back. The storage tests start from the small library fixture, often change
 * its records, and then enter by one of two ways: ensure_acim_catalog_seed, which depends on the
 * stored seed version, or store_records, which writes the records just as they are. Where a
 * message is expected the whole formatted text is compared, so a change of wording, or of which
 * check speaks first, shows up here.
 */
#include "book_reader/acim_sections.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "book_reader/tests/reader_fixture.hpp"
#include "storage/protected_payload.hpp"
#include "support/json_text.hpp"

namespace fellgrove {
namespace {

using testing::record_by_id;
using testing::small_library;
using testing::TempStore;

// Writes the records in one batch without touching the seed version, so that a test can store a
// library the loader must refuse. Each record has to convert to an element, since the result is
// dereferenced unchecked.
Status store_records(StorageState& store, const std::vector<SeedRecord>& records) {
  std::vector<Element> elements;
  for (const auto& r : records) elements.push_back(*seed_record_element(r));
  return store.save_elements_batch(elements);
}

TEST(AcimSections, ElementIdUpperCasesAsciiOnly) {
  EXPECT_EQ(acim_section_element_id("text-0001"), "ACIM-SECTION-TEXT-0001");
  // The two bytes of "é" lie above ASCII and pass through unchanged, while the "a" right after
  // them is still raised.
  EXPECT_EQ(acim_section_element_id("éa-b"), "ACIM-SECTION-éA-B");
}

TEST(AcimSections, RequiredTextAttributeTrimsAndRefusesBlankOrNonText) {
  // The no-break space and the em space count as white space here: the title loses the former, and
  // the latter alone makes a value blank.
  nlohmann::json a = {{"Title", "\u00a0 Hello \n"}, {"Blank", " \u2003 "}, {"Number", 4}};
  EXPECT_EQ(*required_text_attribute(a, "Title", "section"), "Hello");
  for (const char* name : {"Blank", "Number", "Absent"}) {
    auto r = required_text_attribute(a, name, "section");
    ASSERT_FALSE(r);
    EXPECT_EQ(fmt_core_error(r.error()), fmt::format("Validation error: Veyrith section element is missing {}", name));
  }
  // Attributes that are no object give an error result too, not an exception from the JSON
  // library.
  EXPECT_FALSE(required_text_attribute(nlohmann::json::array(), "Title", "progress"));
}

TEST(AcimSections, SeedWritesEverythingThenOnlyWhatIsMissingWhileVersionIsCurrent) {
  TempStore t;
  auto& store = t.storage();
  auto records = small_library();
  ASSERT_TRUE(ensure_acim_catalog_seed(store, records));
  // The store's getters return a result around an optional: the first star takes the value out of
  // the result, the second out of the optional.
  EXPECT_EQ(**store.get_engine_metadata("acim_catalog_reference_seed_version"), "2026-09-07-v1");
  auto section = **store.get_element("ACIM-SECTION-TEXT-0001", "ACIMSection");
  EXPECT_EQ(*section.element_meta_data, R"({"category":"CourseSection","localOnly":true,"source":"veyrith-dataset")"
                                        "}");
  EXPECT_EQ(*section.element_topic, "Solvenar App");
  // A revision has the length of a UUID in text form, 36 characters with its hyphens.
  EXPECT_EQ(section.element_revision->size(), 36u);
  EXPECT_FALSE(section.element_owner_id);
  auto structure = **store.get_element("IAM-VEYRITH-TEXT", "IAMStructure");
  // A structure carries its record's kind as plain metadata, where a section carries a JSON
  // object.
  EXPECT_EQ(*structure.element_meta_data, record_by_id(records, "IAM-VEYRITH-TEXT").kind);

  // Current and complete: nothing is written, not even the version.
  ASSERT_TRUE(store.set_engine_metadata("marker", "x"));
  // The revision works as a write detector: writing the record again would give it a new one, so
  // an equal revision after the second seeding means the element was left alone.
  auto before = **store.get_element("ACIM-SECTION-TEXT-0002", "ACIMSection");
  ASSERT_TRUE(ensure_acim_catalog_seed(store, records));
  EXPECT_EQ((**store.get_element("ACIM-SECTION-TEXT-0002", "ACIMSection")).element_revision, before.element_revision);

  // Current, one missing: that one alone is written; a changed element is not reverted.
  ASSERT_TRUE(store.delete_element("ACIM-SECTION-TEXT-0001", "ACIMSection"));
  auto changed = before;
  // An address the seed would not produce tells a kept element from a rewritten one in both of the
  // following steps.
  changed.element_address = "changed";
  ASSERT_TRUE(store.update_element(changed));
  ASSERT_TRUE(ensure_acim_catalog_seed(store, records));
  EXPECT_TRUE(*store.get_element("ACIM-SECTION-TEXT-0001", "ACIMSection"));
  EXPECT_EQ(*(**store.get_element("ACIM-SECTION-TEXT-0002", "ACIMSection")).element_address, "changed");

  // Another version: every record is written again, with new revisions.
  ASSERT_TRUE(store.set_engine_metadata("acim_catalog_reference_seed_version", "2025-01-01-v0"));
  ASSERT_TRUE(ensure_acim_catalog_seed(store, records));
  auto rewritten = **store.get_element("ACIM-SECTION-TEXT-0002", "ACIMSection");
  EXPECT_NE(*rewritten.element_address, "changed");
  EXPECT_NE(rewritten.element_revision, before.element_revision);
  EXPECT_EQ(**store.get_engine_metadata("acim_catalog_reference_seed_version"), "2026-09-07-v1");
}

TEST(AcimSections, SeedIgnoresOtherStructuresAndDeletesNothing) {
  TempStore t;
  auto& store = t.storage();
  auto records = small_library();
  // The copy differs from a structure of the library by its id alone, so the id is what makes the
  // seed pass it over.
  SeedRecord other = records.back();
  other.id = "IAM-OTHER-BOOK";
  records.push_back(other);
  ASSERT_TRUE(ensure_acim_catalog_seed(store, records));
  // One star only: the lookup itself must succeed and the optional inside must be empty. A failed
  // lookup would not pass as absence.
  EXPECT_FALSE(*store.get_element("IAM-OTHER-BOOK", "IAMStructure"));
  // An outdated version forces the full rewrite, the run in which a stale element would be most
  // likely to be removed.
  ASSERT_TRUE(store.set_engine_metadata("acim_catalog_reference_seed_version", "old"));
  records.erase(records.begin());  // the seed no longer names text-0001
  ASSERT_TRUE(ensure_acim_catalog_seed(store, records));
  EXPECT_TRUE(*store.get_element("ACIM-SECTION-TEXT-0001", "ACIMSection"));
}

TEST(AcimSections, LoadsInBookOrderAndFindsByKeyInAnyAsciiCase) {
  TempStore t;
  ASSERT_TRUE(ensure_acim_catalog_seed(t.storage(), small_library()));
  auto sections = load_acim_sections(t.storage(), "u1");
  ASSERT_TRUE(sections) << fmt_core_error(sections.error());
  std::vector<std::string> ids;
  for (const auto& s : *sections) ids.push_back(s.section_id);
  // Book order is text, workbook, manual. Sorting by id would put manual first, so this
  // expectation fails if the loader falls back to alphabetical order.
  EXPECT_EQ(ids, (std::vector<std::string>{"text-0001", "text-0002", "workbook-0001", "workbook-0002", "manual-0001",
                                           "manual-0002"}));
  auto found = find_acim_section(t.storage(), "TEXT-0002");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->section_id, "text-0002");
  EXPECT_EQ(found->title, "Second");
  EXPECT_EQ(found->sort_order, 2);
  // Only case is forgiven. A leading space is part of the key, and the message quotes the key as
  // it was given.
  auto missing = find_acim_section(t.storage(), " text-0002");
  EXPECT_EQ(fmt_core_error(missing.error()), "Storage error: ACIM section ' text-0002' not found");
}

// One row of the loader table: change edits a fresh copy of the library before it is stored, and
// error is the complete message expected from the load.
struct LoadCase {
  const char* name;
  std::function<void(std::vector<SeedRecord>&)> change;
  const char* error;  // empty: the load succeeds
};

// Node map of the text book, keyed "[1.n]" with an object that refers to a section element. The
// reference points into the vector, so it must not be kept across a push_back or erase on the
// records.
nlohmann::json& text_nodes(std::vector<SeedRecord>& r) { return record_by_id(r, "IAM-VEYRITH-TEXT").attributes; }

TEST(AcimSections, LoadChecksBookStructuresAgainstSections) {
  // The untouched text map ends at [1.2], which is why a new [1.4] is reported as a missing [1.3].
  // Each row breaks one rule and keeps the others, so that the message can only come from the
  // check it is meant for.
  const LoadCase cases[] = {
      {"gap in the sequence",
       [](auto& r) { text_nodes(r)["[1.4]"] = nlohmann::json::object({{"elementID", "ACIM-SECTION-TEXT-0002"}}); },
       "Validation error: ACIM text IAM sequence expected [1.3] but found [1.4]"},
      {"root and deeper keys are skipped",
       [](auto& r) { text_nodes(r)["[1.1.1]"] = nlohmann::json::object({{"elementID", "nothing"}}); }, ""},
      {"leading zero counts as the same number",
       [](auto& r) {
         auto& n = text_nodes(r);
         // "[1.01]" is read as number 1, giving the sequence 1, 1, 2. The second entry should have
         // been 2, and the message prints the parsed number, [1.1], not the key as written.
         n["[1.01]"] = n["[1.1]"];
       },
       "Validation error: ACIM text IAM sequence expected [1.2] but found [1.1]"},
      {"id used when elementID is not text",
       [](auto& r) {
         auto& n = text_nodes(r);
         // The number 7 under elementID does not count as a reference, so the loader goes on to id
         // and the load succeeds.
         n["[1.1]"] = nlohmann::json::object({{"elementID", 7}, {"id", "ACIM-SECTION-TEXT-0001"}});
       },
       ""},
      {"node without reference",
       [](auto& r) { text_nodes(r)["[1.1]"] = nlohmann::json::object({{"elementID", 7}}); },
       "Validation error: ACIM text IAM node is missing its section Element reference"},
      {"section named twice",
       [](auto& r) { text_nodes(r)["[1.2]"] = text_nodes(r)["[1.1]"]; },
       "Validation error: ACIM text IAM references missing or duplicate section 'ACIM-SECTION-TEXT-0001'"},
      {"section of another book",
       [](auto& r) {
         // [1.3] is the next free number, so the sequence check passes and the check of the
         // section's book is the one that answers.
         text_nodes(r)["[1.3]"] = nlohmann::json::object({{"elementID", "ACIM-SECTION-WORKBOOK-0001"}});
       },
       "Validation error: ACIM text IAM references section 'workbook-0001' from 'workbook'"},
      {"section named by no structure",
       [](auto& r) { text_nodes(r).erase("[1.2]"); },
       "Validation error: 1 ACIM section Elements are not sequenced by a book IAM"},
      {"node map not an object",
       [](auto& r) { text_nodes(r) = nlohmann::json::array({1}); },
       "Validation error: ACIM text IAM sequence is not a node map"},
      {"blank title",
       [](auto& r) { record_by_id(r, "ACIM-SECTION-MANUAL-0002").attributes["Title"] = "   "; },
       "Validation error: Veyrith section element is missing Title"},
      {"two elements of one key",
       [](auto& r) {
         // Copied by value before the push_back, which may move the vector's storage and leave a
         // reference into it dangling.
         SeedRecord copy = record_by_id(r, "ACIM-SECTION-MANUAL-0002");
         // The element ids now differ but the attributes still give the same section key. The
         // message therefore names the id derived from that key, not ACIM-SECTION-OTHER.
         copy.id = "ACIM-SECTION-OTHER";
         r.push_back(copy);
       },
       "Validation error: Duplicate ACIM section Element for 'ACIM-SECTION-MANUAL-0002'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempStore t;
    // Store and library are both new for each row, so no change leaks into the next one.
    auto records = small_library();
    c.change(records);
    ASSERT_TRUE(store_records(t.storage(), records));
    auto loaded = load_acim_sections(t.storage(), "u1");
    if (std::string_view(c.error).empty()) {
      EXPECT_TRUE(loaded) << fmt_core_error(loaded.error());
    } else {
      // Guards the error() call below. As an ASSERT it leaves the whole test, so rows after a load
      // that wrongly succeeds are not run.
      ASSERT_FALSE(loaded);
      EXPECT_EQ(fmt_core_error(loaded.error()), c.error);
    }
  }
}

TEST(AcimSections, SortOrderThatIsNoIntegerReadsAsZero) {
  TempStore t;
  auto records = small_library();
  // Text that looks like a number is not parsed, and 2.5 below is not rounded: both orders read as
  // 0 and the section is still found.
  record_by_id(records, "ACIM-SECTION-TEXT-0001").attributes["SortOrder"] = "3";
  record_by_id(records, "ACIM-SECTION-TEXT-0002").attributes["SortOrder"] = 2.5;
  ASSERT_TRUE(store_records(t.storage(), records));
  EXPECT_EQ(find_acim_section(t.storage(), "text-0001")->sort_order, 0);
  EXPECT_EQ(find_acim_section(t.storage(), "text-0002")->sort_order, 0);
}

TEST(AcimSections, MissingStructuresFailWithTheFirstBook) {
  TempStore t;
  auto records = small_library();
  // The last three records are the book structures. With all of them gone, the text book is
  // reported because it is the first one looked up.
  records.resize(records.size() - 3);
  ASSERT_TRUE(store_records(t.storage(), records));
  EXPECT_EQ(fmt_core_error(load_acim_sections(t.storage(), "u1").error()), "Storage error: ACIM text IAM sequence not found");
}

}  // namespace
}  // namespace fellgrove
