/*
 * Runs the cache over progress written to a temporary store and tells a hit from a load by the
 * count that `loads()` gives. The fixture reads a new change token before each request, as the
 * cache expects of its caller, so a progress write between two requests shows up as a load.
 */
#include "book_reader/progress_marks.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "book_reader/reading_progress.hpp"
#include "book_reader/section_index.hpp"
#include "book_reader/tests/reader_fixture.hpp"

namespace fellgrove {
namespace {

using testing::random_key;
using testing::small_library;
using testing::TempStore;

class ProgressMarksCacheTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running on a store without the catalogue.
  void SetUp() override { ASSERT_TRUE(ensure_acim_catalog_seed(t.storage(), small_library())); }

  // The marks as a search asks for them, with the progress rows' token read just before.
  Result<std::shared_ptr<const ProgressMarksBySection>> marks(std::string_view user, const SecretBytes& key) {
    // The token covers the progress type alone, which is why a metadata write further down costs
    // no load.
    constexpr std::string_view kTypes[] = {kAcimProgressType};
    auto token = read_store_change_token(t.storage(), kTypes, {});
    EXPECT_TRUE(token) << fmt_core_error(token.error());
    return cache.marks(t.storage(), user, key.span(), *token);
  }
  bool completed(std::string_view user, const SecretBytes& key, const std::string& section) {
    auto got = marks(user, key);
    EXPECT_TRUE(got) << fmt_core_error(got.error());
    // After a failed load this is an empty iterator; the `got &&` below keeps it from being
    // compared or read.
    auto found = got ? (*got)->find(section) : ProgressMarksBySection::const_iterator();
    return got && found != (*got)->end() && found->second.completed;
  }

  TempStore t;
  SecretBytes alice_key = random_key();
  SecretBytes bob_key = random_key();
  ProgressMarksCache cache;
};

TEST_F(ProgressMarksCacheTest, TheMarksAreReadAgainOnlyWhenTheProgressRowsOrTheReaderChange) {
  ASSERT_TRUE(reader_set_section_state(t.storage(), "text-0001", true, false, "alice", alice_key.span()));
  EXPECT_TRUE(completed("alice", alice_key, "text-0001"));
  EXPECT_TRUE(completed("alice", alice_key, "text-0001"));
  EXPECT_EQ(cache.loads(), 1u);

  // A write of the progress rows, here another member's: read again.
  ASSERT_TRUE(reader_set_section_state(t.storage(), "text-0002", true, false, "bob", bob_key.span()));
  // False because the section was completed by bob, not alice; the load itself comes from the
  // moved token.
  EXPECT_FALSE(completed("alice", alice_key, "text-0002"));
  EXPECT_EQ(cache.loads(), 2u);
  // A write of other rows leaves them.
  ASSERT_TRUE(t.storage().set_engine_metadata("marker", "x"));
  EXPECT_TRUE(completed("alice", alice_key, "text-0001"));
  EXPECT_EQ(cache.loads(), 2u);

  // Another member, then the first again: each reads their own.
  EXPECT_TRUE(completed("bob", bob_key, "text-0002"));
  // This request is a hit, so the three requests here add two loads: bob's first and alice's
  // return, from 2 to 4.
  EXPECT_FALSE(completed("bob", bob_key, "text-0001"));
  EXPECT_TRUE(completed("alice", alice_key, "text-0001"));
  EXPECT_EQ(cache.loads(), 4u);
}

TEST_F(ProgressMarksCacheTest, AnotherKeyNeverGetsTheKeptMarksAndAFailedLoadIsNotKept) {
  ASSERT_TRUE(reader_set_section_state(t.storage(), "text-0001", true, false, "alice", alice_key.span()));
  ASSERT_TRUE(completed("alice", alice_key, "text-0001"));
  const std::string refused = "Validation error: Veyrith progress element is missing SectionID";
  // The second attempt shows that the first failure was not kept as an answer, and that a refused
  // key is refused again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto wrong = marks("alice", bob_key);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(fmt_core_error(wrong.error()), refused);
  }
  // The kept marks stood through both failures.
  EXPECT_TRUE(completed("alice", alice_key, "text-0001"));
  // Still 1: failed loads are not counted, and alice's last request was served from the entry of
  // her first.
  EXPECT_EQ(cache.loads(), 1u);
}

}  // namespace
}  // namespace fellgrove
