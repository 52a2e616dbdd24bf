/*
 * Runs the progress functions against a temporary store seeded with a small library, and checks
 * both the views they return and the elements they leave behind. Two users with separate random
 * keys show that progress is kept apart by owner. Fixed clocks pin the opening times and force
 * clock failures, and a few tests bypass the reader calls to store or decrypt elements directly.
 */
#include "book_reader/reading_progress.hpp"

#include <gtest/gtest.h>

#include "book_reader/tests/reader_fixture.hpp"
#include "element/attribute_envelope.hpp"
#include "storage/master_key_cipher.hpp"
#include "support/json_text.hpp"

namespace fellgrove {
namespace {

using testing::clock_at_100;
using testing::random_key;
using testing::small_library;
using testing::TempStore;

// Goes through unix_time_at, so the reader meets the same error that a real clock set before the
// epoch would give.
Result<std::int64_t> clock_before_epoch() {
  return unix_time_at(timefmt::Clock::time_point{} - std::chrono::seconds(5));
}

// GoogleTest builds a new fixture for each test, so no progress or key carries over. SetUp seeds
// the catalogue because reader_open_section and reader_set_section_state, unlike
// reader_load_catalog, do not seed it themselves.
class ReadingProgress : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ensure_acim_catalog_seed(store(), seeds)); }
  StorageState& store() { return t.storage(); }

  TempStore t;
  std::vector<SeedRecord> seeds = small_library();
  SecretBytes alice_key = random_key();
  SecretBytes bob_key = random_key();
};

TEST(ReaderClock, CountsWholeSecondsAndRefusesTimesBeforeTheEpoch) {
  // 2999 milliseconds are 2 whole seconds; rounding to the nearest would give 3.
  EXPECT_EQ(*unix_time_at(timefmt::Clock::time_point{} + std::chrono::milliseconds(2999)), 2);
  EXPECT_EQ(fmt_core_error(clock_before_epoch().error()),
            "Internal error: System clock error: second time provided was later than self");
  auto now = unix_time_now();
  ASSERT_TRUE(now);
  // The real clock cannot be pinned, so only a lower bound is checked; a count in minutes or hours
  // would fall below it.
  EXPECT_GT(*now, 1700000000);
}

TEST_F(ReadingProgress, CatalogueWithoutProgressHasNoMarksAndNoLastOpened) {
  auto catalog = reader_load_catalog(store(), seeds, "alice", alice_key.span());
  ASSERT_TRUE(catalog) << fmt_core_error(catalog.error());
  EXPECT_EQ(catalog->total_sections, 6u);
  EXPECT_EQ(catalog->completed_sections, 0u);
  EXPECT_EQ(catalog->bookmarked_sections, 0u);
  EXPECT_FALSE(catalog->last_opened_section_id);
  for (const auto& s : catalog->sections) EXPECT_EQ(s.last_opened_at, 0);
}

TEST_F(ReadingProgress, OpeningStoresTheTimeSealedForItsOwnerAndKeepsTheFlags) {
  // Both flags are set first so that the opening has a stored record to preserve. The opening then
  // uses an upper-case id: if the lookup used that spelling, it would miss the record and both
  // flags would come back false.
  ASSERT_TRUE(reader_set_section_state(store(), "workbook-0001", true, true, "alice", alice_key.span()));
  auto opened = reader_open_section(store(), "WORKBOOK-0001", "alice", alice_key.span(), clock_at_100);
  ASSERT_TRUE(opened) << fmt_core_error(opened.error());
  EXPECT_EQ(opened->id, "workbook-0001");
  EXPECT_EQ(opened->plain_text, "Nothing I see means anything.");
  EXPECT_TRUE(opened->completed);
  EXPECT_TRUE(opened->bookmarked);
  EXPECT_EQ(opened->last_opened_at, 100);

  // The stored id has the section's own lower-case spelling, although the opening was asked for in
  // upper case.
  auto element = **store().get_element("ACIM-PROGRESS-alice-workbook-0001", "ACIMReadingProgress");
  EXPECT_EQ(*element.element_owner_id, "alice");
  EXPECT_EQ(*element.element_origin, "ACIM-SECTION-WORKBOOK-0001");
  EXPECT_EQ(*element.element_address, "Veyrith/Users/alice/Progress/workbook-0001");
  EXPECT_EQ(*element.element_topic, "workbook");
  EXPECT_EQ(*element.element_meta_data, R"({"category":"ReadingProgress","sectionId":"workbook-0001"})");
  // Decrypted directly rather than through reading_progress_from_element, so the exact envelope
  // text is checked. The inner names are in alphabetical order because nlohmann::json sorts object
  // keys.
  auto opened_blob = decrypt_with_master_key(alice_key.span(), *element.element_data_blob);
  ASSERT_TRUE(opened_blob);
  EXPECT_EQ(std::string(opened_blob->begin(), opened_blob->end()),
            R"({"InputSource":"LocalDB","InputSourceLocked":true,"it":{"Book":"workbook","Bookmarked":true,)"
            R"("Completed":true,"LastOpenedAt":100,"SectionID":"workbook-0001"}})");
}

TEST_F(ReadingProgress, SettingTheStateNeverMovesTheLastOpenedTime) {
  ASSERT_TRUE(reader_open_section(store(), "text-0002", "alice", alice_key.span(), clock_at_100));
  auto state = reader_set_section_state(store(), "text-0002", true, false, "alice", alice_key.span());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->section_id, "text-0002");
  EXPECT_EQ(state->last_opened_at, 100);
  EXPECT_TRUE(state->completed);
  // This section was never opened, so its time stays 0. The bookmark counts in the catalogue
  // below, but the zero time keeps the section from becoming the last opened.
  auto fresh = reader_set_section_state(store(), "manual-0001", false, true, "alice", alice_key.span());
  EXPECT_EQ(fresh->last_opened_at, 0);
  auto catalog = reader_load_catalog(store(), seeds, "alice", alice_key.span());
  EXPECT_EQ(*catalog->last_opened_section_id, "text-0002");
  EXPECT_EQ(catalog->completed_sections, 1u);
  EXPECT_EQ(catalog->bookmarked_sections, 1u);
}

TEST_F(ReadingProgress, TiesForLastOpenedGoToTheEarlierSectionInReadingOrder) {
  // The section later in reading order is opened first, and both get time 100, so only the
  // catalogue's order can decide the result.
  ASSERT_TRUE(reader_open_section(store(), "manual-0001", "alice", alice_key.span(), clock_at_100));
  ASSERT_TRUE(reader_open_section(store(), "text-0002", "alice", alice_key.span(), clock_at_100));
  EXPECT_EQ(*reader_load_catalog(store(), seeds, "alice", alice_key.span())->last_opened_section_id, "text-0002");
}

TEST_F(ReadingProgress, AnotherUsersProgressIsNeitherCountedNorDecrypted) {
  ASSERT_TRUE(reader_set_section_state(store(), "text-0001", true, true, "bob", bob_key.span()));
  ASSERT_TRUE(reader_open_section(store(), "text-0001", "bob", bob_key.span(), clock_at_100));
  // Alice's key cannot open Bob's element; a listing that tried would fail.
  auto progress = load_reading_progress(store(), "alice", alice_key.span());
  ASSERT_TRUE(progress) << fmt_core_error(progress.error());
  EXPECT_TRUE(progress->empty());
  auto catalog = reader_load_catalog(store(), seeds, "alice", alice_key.span());
  EXPECT_EQ(catalog->completed_sections, 0u);
  EXPECT_FALSE(catalog->last_opened_section_id);
  // Bob's two calls touched the same section, so the second updated the element of the first
  // instead of adding another.
  EXPECT_EQ(load_reading_progress(store(), "bob", bob_key.span())->size(), 1u);
}

TEST_F(ReadingProgress, UnreadableOwnProgressFailsTheCatalogue) {
  ASSERT_TRUE(reader_set_section_state(store(), "text-0001", true, true, "alice", alice_key.span()));
  // Bob's key is well formed but did not seal Alice's element, so the listing finds her row and
  // then fails to read it.
  auto catalog = reader_load_catalog(store(), seeds, "alice", bob_key.span());
  ASSERT_FALSE(catalog);
  // The store reads a sealed blob that the key cannot open as its "undecoded" marker object,
  // so the failure names the first attribute the marker lacks.
  EXPECT_EQ(fmt_core_error(catalog.error()), "Validation error: Veyrith progress element is missing SectionID");
}

TEST_F(ReadingProgress, StoredFlagsOfTheWrongTypeReadAsFalse) {
  auto element = **store().get_element("ACIM-SECTION-TEXT-0001", "ACIMSection");
  // Three kinds of unusable value in one payload: Completed is a string, LastOpenedAt is a
  // fraction and Bookmarked is absent. SectionID and Book are valid, so the record itself still
  // loads.
  nlohmann::json attributes = {{"Book", "text"}, {"Completed", "true"}, {"LastOpenedAt", 1.5},
                               {"SectionID", "text-0001"}};
  std::string envelope = wrap_attributes("ACIMReadingProgress", attributes);
  Element progress;
  progress.element_id = "ACIM-PROGRESS-alice-text-0001";
  progress.element_type = "ACIMReadingProgress";
  progress.element_owner_id = "alice";
  // Sealed by hand because save_reading_progress takes a typed record and could not write these
  // wrong types.
  progress.element_data_blob =
      *encrypt_with_master_key(alice_key.span(), std::span(reinterpret_cast<const std::uint8_t*>(envelope.data()),
                                                           envelope.size()));
  ASSERT_TRUE(store().insert_element(progress));
  auto record = *find_reading_progress(store(), "alice", "text-0001", alice_key.span());
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->completed);
  EXPECT_FALSE(record->bookmarked);
  EXPECT_EQ(record->last_opened_at, 0);
}

// The three openings stop at successive steps: finding the section, reading the clock and sealing
// the record.
TEST_F(ReadingProgress, FailedOpeningsWriteNothing) {
  auto missing = reader_open_section(store(), "text-0099", "alice", alice_key.span(), clock_at_100);
  EXPECT_EQ(fmt_core_error(missing.error()), "Storage error: ACIM section 'text-0099' not found");
  auto clock = reader_open_section(store(), "text-0001", "alice", alice_key.span(), clock_before_epoch);
  EXPECT_EQ(fmt_core_error(clock.error()), "Internal error: System clock error: second time provided was later than self");
  // With no stored progress to unseal, the key is first used when the new record is sealed, so its
  // length is refused there, before the insert.
  SecretBytes short_key(16);
  auto cipher = reader_open_section(store(), "text-0001", "alice", short_key.span(), clock_at_100);
  EXPECT_EQ(fmt_core_error(cipher.error()), "Validation error: Invalid master key length");
  // Read with Alice's proper key, so an empty result means that nothing was stored, not that
  // something could not be read.
  EXPECT_TRUE(load_reading_progress(store(), "alice", alice_key.span())->empty());
}

TEST_F(ReadingProgress, ProgressOfASectionNoLongerInTheCatalogueIsIgnored) {
  // Saved directly, since reader_set_section_state would refuse an unknown section. Its time of
  // 500 would make it the last opened if the catalogue took it into account.
  AcimProgressRecord gone{"text-0999", "text", 500, true, true};
  ASSERT_TRUE(save_reading_progress(store(), "alice", alice_key.span(), gone));
  auto catalog = reader_load_catalog(store(), seeds, "alice", alice_key.span());
  EXPECT_EQ(catalog->completed_sections, 0u);
  EXPECT_FALSE(catalog->last_opened_section_id);
}

}  // namespace
}  // namespace fellgrove
