/*
 * Runs saving, listing and deleting of annotations against a temporary store seeded with the small
 * library. The fixture plays two users with keys of their own and a clock fixed at 100, so times
 * are predictable and annotations saved in one test tie on them. Most annotations go in through
 * the real save; store_raw seals hand-made attributes for payloads that saving would not produce.
 * Some tests look past the returned view at the stored element and its decrypted text.
 */
#include "book_reader/annotations.hpp"

#include <gtest/gtest.h>

#include "book_reader/tests/reader_fixture.hpp"
#include "element/attribute_envelope.hpp"
#include "storage/master_key_cipher.hpp"

namespace fellgrove {
namespace {

using testing::clock_at_100;
using testing::random_key;
using testing::small_library;
using testing::TempStore;

// Valid input by default, so a test names only the part it wants to vary.
AcimAnnotationInput input(std::string section = "text-0001", std::string kind = "highlight",
                          std::string color = "blue") {
  return {std::move(section), std::move(kind), "p1:0-5", "First words", "", std::move(color)};
}

// Saving looks the section up in the store, so the catalogue is seeded before each test. Any user
// name other than "alice" is given bob's key.
class Annotations : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ensure_acim_catalog_seed(store(), small_library())); }
  StorageState& store() { return t.storage(); }
  Result<AcimAnnotationView> save(AcimAnnotationInput in, std::string_view user = "alice") {
    return reader_save_annotation(store(), std::move(in), user, user == "alice" ? alice.span() : bob.span(),
                                  clock_at_100);
  }
  // Goes round the checks of reader_save_annotation but keeps its layering: attributes in an
  // envelope, sealed under alice's key, with alice as owner. Without the owner the listing would
  // skip the element.
  void store_raw(std::string id, const nlohmann::json& attributes) {
    std::string envelope = wrap_attributes("ACIMAnnotation", attributes);
    Element e;
    e.element_id = std::move(id);
    e.element_type = "ACIMAnnotation";
    e.element_owner_id = "alice";
    e.element_data_blob = *encrypt_with_master_key(
        alice.span(), std::span(reinterpret_cast<const std::uint8_t*>(envelope.data()), envelope.size()));
    ASSERT_TRUE(store().insert_element(e));
  }

  TempStore t;
  SecretBytes alice = random_key();
  SecretBytes bob = random_key();
};

TEST_F(Annotations, SaveNormalisesKindColourAndCutsLongTextsByCharacters) {
  // The anchor is cut from 3000 to 2048 characters. The selected text loses its two spaces first
  // and is then cut to 4096 characters, "é" and 4095 times "b", which is 4097 bytes: a cut by
  // bytes would keep one "b" fewer.
  AcimAnnotationInput in{"TEXT-0001", " \n HighLight\t", std::string(3000, 'a'), "  é" + std::string(5000, 'b'),
                         "  my note  ", " ROSE "};
  auto saved = save(in);
  ASSERT_TRUE(saved) << fmt_core_error(saved.error());
  EXPECT_EQ(saved->section_id, "text-0001");
  EXPECT_EQ(saved->book, "text");
  EXPECT_EQ(saved->kind, "highlight");
  EXPECT_EQ(saved->color, "rose");
  EXPECT_EQ(saved->anchor, std::string(2048, 'a'));
  EXPECT_EQ(saved->selected_text, "é" + std::string(4095, 'b'));
  EXPECT_EQ(saved->note, "my note");
  EXPECT_EQ(saved->created_at, 100);
  EXPECT_EQ(saved->updated_at, 100);
  EXPECT_TRUE(saved->id.starts_with("ACIM-ANNOTATION-alice-"));
  // The id ends in a UUID of 36 characters after the user id.
  EXPECT_EQ(saved->id.size(), std::string("ACIM-ANNOTATION-alice-").size() + 36);

  auto e = **store().get_element(saved->id, "ACIMAnnotation");
  EXPECT_EQ(*e.element_owner_id, "alice");
  EXPECT_EQ(*e.element_origin, "ACIM-SECTION-TEXT-0001");
  EXPECT_EQ(*e.element_address, "Veyrith/Users/alice/Annotations/text-0001/" + saved->id);
  EXPECT_EQ(*e.element_meta_data, R"({"category":"ReaderAnnotation","kind":"highlight","sectionId":"text-0001"})");
  // The element's revision is a UUID of its own, not the one in the id.
  EXPECT_NE(*e.element_revision, saved->id.substr(saved->id.size() - 36));
  // Decrypts the blob directly, so the stored format is checked and not merely that saving and
  // listing agree with each other.
  auto plain = decrypt_with_master_key(alice.span(), *e.element_data_blob);
  ASSERT_TRUE(plain);
  std::string text(plain->begin(), plain->end());
  EXPECT_TRUE(text.starts_with(R"({"InputSource":"LocalDB","InputSourceLocked":true,"it":{"Anchor":")"));
  // The JSON object keeps its keys sorted, so these stand side by side between Book and
  // SelectedText.
  EXPECT_NE(text.find(R"("Color":"rose","CreatedAt":100,"Kind":"highlight","Note":"my note","SectionID":"text-0001")"),
            std::string::npos);
}

TEST_F(Annotations, ColoursOtherThanBlueAndRoseBecomeGold) {
  // Case and outer white space are forgiven, but the whole word must match: "bluee" turns to gold
  // as an unknown colour does.
  const std::pair<const char*, const char*> cases[] = {{" BLUE ", "blue"}, {"Rose", "rose"}, {"green", "gold"},
                                                       {"", "gold"},       {"gold", "gold"}, {"bluee", "gold"}};
  for (auto [given, stored] : cases) EXPECT_EQ(save(input("text-0001", "comment", given))->color, stored) << given;
}

TEST_F(Annotations, SaveRefusalsInTheirOrder) {
  struct Case {
    AcimAnnotationInput in;
    const char* error;
  };
  // Rows with two faults pin the order of the checks: an unknown section is reported before a bad
  // kind, and a blank selected text before a blank anchor.
  const Case cases[] = {
      {input("nowhere", "bad"), "Storage error: ACIM section 'nowhere' not found"},
      {input(" text-0001"), "Storage error: ACIM section ' text-0001' not found"},
      {input("text-0001", "highlights"), "Validation error: ACIM annotation kind must be highlight or comment"},
      {input("text-0001", ""), "Validation error: ACIM annotation kind must be highlight or comment"},
      {{"text-0001", "comment", "  ", " \n ", "", ""}, "Validation error: ACIM annotation selected text cannot be empty"},
      {{"text-0001", "comment", " \t", "words", "", ""}, "Validation error: ACIM annotation anchor cannot be empty"},
  };
  for (const auto& c : cases) {
    auto r = save(c.in);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(fmt_core_error(r.error()), c.error);
  }
  // Good input with a key of the wrong length gets past the input checks and fails at the sealing.
  SecretBytes short_key(5);
  auto cipher = reader_save_annotation(store(), input(), "alice", short_key.span(), clock_at_100);
  EXPECT_EQ(fmt_core_error(cipher.error()), "Validation error: Invalid master key length");
  // Covers all refusals above at once: none of them left an element behind.
  EXPECT_TRUE(store().list_elements_by_type("ACIMAnnotation")->empty());
}

TEST_F(Annotations, ListingKeepsUsersApartOrdersByTimeThenIdAndFiltersExactly) {
  auto a1 = *save(input("text-0001"));
  auto a2 = *save(input("workbook-0002"));
  auto b1 = *save(input("text-0001"), "bob");
  auto all = reader_list_annotations(store(), std::nullopt, "alice", alice.span());
  ASSERT_TRUE(all) << fmt_core_error(all.error());
  ASSERT_EQ(all->size(), 2u);
  // Both were created at 100, so the id alone decides. It holds a random UUID, so the test can
  // check that the ids ascend but not which annotation comes first.
  EXPECT_TRUE((*all)[0].id < (*all)[1].id);
  auto of_text = reader_list_annotations(store(), "text-0001", "alice", alice.span());
  ASSERT_EQ(of_text->size(), 1u);
  EXPECT_EQ((*of_text)[0], a1);
  // Saving accepts a section id in another case, the filter does not.
  EXPECT_TRUE(reader_list_annotations(store(), "TEXT-0001", "alice", alice.span())->empty());
  // An empty filter is still a filter and matches nothing, unlike nullopt.
  EXPECT_TRUE(reader_list_annotations(store(), "", "alice", alice.span())->empty());
  auto bobs = reader_list_annotations(store(), std::nullopt, "bob", bob.span());
  ASSERT_EQ(bobs->size(), 1u);
  EXPECT_EQ((*bobs)[0], b1);
  // Carol owns nothing, so no payload is opened and it does not matter whose key is passed.
  EXPECT_TRUE(reader_list_annotations(store(), std::nullopt, "carol", alice.span())->empty());
  (void)a2;
}

TEST(AnnotationOrder, OlderFirstThenIdInByteOrder) {
  AcimAnnotationView a{.id = "b", .created_at = 1};
  // The id "a" is smaller than "b", yet this one sorts later because time is compared first.
  // Against c the times tie, and "a" precedes "ab" as its prefix.
  AcimAnnotationView b{.id = "a", .created_at = 2};
  AcimAnnotationView c{.id = "ab", .created_at = 2};
  EXPECT_TRUE(compare_annotations(a, b));
  EXPECT_TRUE(compare_annotations(b, c));
  EXPECT_FALSE(compare_annotations(c, b));
}

TEST_F(Annotations, StoredValuesAreReadLeniently) {
  // An empty colour is text and stays empty, while 1.5 is no integer and reads as 0. The note
  // keeps its spaces, but the section id, a required text, is trimmed.
  store_raw("ACIM-ANNOTATION-alice-1", {{"Anchor", "a"}, {"Book", "text"}, {"Color", ""}, {"CreatedAt", 1.5},
                                        {"Kind", "comment"}, {"Note", "  kept as stored "}, {"SectionID", " text-0001 "},
                                        {"SelectedText", "s"}});
  // Colour and note are absent and get their defaults, gold and empty. The text "7" is not taken
  // as a time.
  store_raw("ACIM-ANNOTATION-alice-2", {{"Anchor", "a"}, {"Book", "text"}, {"CreatedAt", 7}, {"Kind", "comment"},
                                        {"SectionID", "text-0002"}, {"SelectedText", "s"}, {"UpdatedAt", "7"}});
  auto all = reader_list_annotations(store(), std::nullopt, "alice", alice.span());
  ASSERT_TRUE(all) << fmt_core_error(all.error());
  ASSERT_EQ(all->size(), 2u);
  // The first element comes first because its unreadable time counts as 0, before 7.
  EXPECT_EQ((*all)[0].section_id, "text-0001");
  EXPECT_EQ((*all)[0].color, "");
  EXPECT_EQ((*all)[0].created_at, 0);
  EXPECT_EQ((*all)[0].note, "  kept as stored ");
  EXPECT_EQ((*all)[1].color, "gold");
  EXPECT_EQ((*all)[1].note, "");
  EXPECT_EQ((*all)[1].created_at, 7);
  EXPECT_EQ((*all)[1].updated_at, 0);
}

TEST_F(Annotations, OneBrokenAnnotationFailsEveryListingOfItsOwner) {
  ASSERT_TRUE(save(input("text-0001")));
  // Lacks Kind and belongs to text-0002, yet it also breaks the listing of text-0001, as payloads
  // are opened before the filter applies.
  store_raw("ACIM-ANNOTATION-alice-x", {{"Anchor", "a"}, {"Book", "text"}, {"SectionID", "text-0002"},
                                        {"SelectedText", "s"}});
  for (auto section : {std::optional<std::string_view>(), std::optional<std::string_view>("text-0001")}) {
    auto r = reader_list_annotations(store(), section, "alice", alice.span());
    ASSERT_FALSE(r);
    EXPECT_EQ(fmt_core_error(r.error()), "Validation error: Veyrith annotation element is missing Kind");
  }
  // Bob's listing passes over alice's elements by owner and does not meet the broken one.
  EXPECT_TRUE(reader_list_annotations(store(), std::nullopt, "bob", bob.span())->empty());
}

TEST_F(Annotations, DeleteChecksTheOwnerAndLeavesOtherUsersAnnotations) {
  auto mine = *save(input());
  auto theirs = *save(input(), "bob");
  auto missing = reader_delete_annotation(store(), "ACIM-ANNOTATION-none", "alice");
  EXPECT_EQ(fmt_core_error(missing.error()), "Storage error: ACIM annotation 'ACIM-ANNOTATION-none' not found");
  auto foreign = reader_delete_annotation(store(), theirs.id, "alice");
  EXPECT_EQ(fmt_core_error(foreign.error()), "Security error: ACIM annotation belongs to another user");
  // The refused deletion must not have removed bob's annotation.
  EXPECT_EQ(reader_list_annotations(store(), std::nullopt, "bob", bob.span())->size(), 1u);
  EXPECT_TRUE(reader_delete_annotation(store(), mine.id, "alice"));
  EXPECT_TRUE(reader_list_annotations(store(), std::nullopt, "alice", alice.span())->empty());
  // Bob does own this annotation, but the id is taken exactly, so a leading space makes it
  // unknown.
  EXPECT_EQ(fmt_core_error(reader_delete_annotation(store(), " " + theirs.id, "bob").error()),
            "Storage error: ACIM annotation ' " + theirs.id + "' not found");
}

}  // namespace
}  // namespace fellgrove
