/*
 * Follows an element's payload from stored bytes to JSON, with and without a key, and then the
 * listing of IAM structures built on it. Bytes are opened if a key fits, decoded as JSON or text,
 * taken out of their "it" envelope and cleared of old category names. Bytes that are not text
 * become a marker object instead of an error. The Iam tests store or cache elements and check
 * which user sees them, in what order and with which rights.
 */
#include <gtest/gtest.h>

#include "storage/master_key_cipher.hpp"
#include "storage/iam_structures.hpp"
#include "storage/protected_payload.hpp"
#include "storage/tests/store_fixture.hpp"

namespace fellgrove {
namespace {

using nlohmann::json;
using testing::bytes_of;
using testing::make_element;
using testing::TempFolder;

const StoreTypes& types() {
  // Built once on first use and then shared, so each test reads against the same set of types.
  static const StoreTypes t(testing::test_registry());
  return t;
}

const std::vector<std::uint8_t> kKey(32, 7);
// Also a valid length, so opening with it fails because the key is wrong and not because its size
// is refused.
const std::vector<std::uint8_t> kOtherKey(32, 9);

Element with_blob(std::string type, Bytes blob) {
  Element e = make_element("e1", std::move(type));
  e.element_data_blob = std::move(blob);
  return e;
}

// Seals the text exactly as given and adds no envelope; a test that wants one writes the "it"
// object itself.
Bytes sealed(std::string_view text, const std::vector<std::uint8_t>& key = kKey) {
  auto out = encrypt_with_master_key(key, bytes_of(text));
  EXPECT_TRUE(out);
  return *out;
}

TEST(DecodePayloadBytes, TextJsonAndBinary) {
  // Text is trimmed and then parsed as a whole. If parsing fails, as with the trailing x after an
  // object, the trimmed text becomes a JSON string. 0xFF cannot occur in UTF-8, so those two bytes
  // give the marker.
  struct Case {
    Bytes bytes;
    json expected;
  } cases[] = {
      {bytes_of(R"({"a":1})"), json::parse(R"({"a":1})")},
      {bytes_of("[1,2]"), json::parse("[1,2]")},
      {bytes_of("  hello \n"), json("hello")},
      {bytes_of(" \t "), json("")},
      {bytes_of("42"), json(42)},
      {bytes_of(R"({"a":1} x)"), json(R"({"a":1} x)")},
      {Bytes{0xFF, 0xFE}, json::parse(R"({"_byte_length":2,"_reason":"non_utf8_binary","_undecoded":true})")},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_payload_bytes(c.bytes), c.expected) << c.expected.dump();
  // Comparing the dump as well fixes the written form, including the order of the keys, which a
  // comparison of JSON values does not look at.
  EXPECT_EQ(decode_payload_bytes(Bytes{0xFF, 0xFE}).dump(), R"({"_byte_length":2,"_reason":"non_utf8_binary","_undecoded":true})");
}

TEST(MigrateLegacyCategories, RewritesOnlyStringsThatNameTheOldCategories) {
  // A string changes if it is "AgentSettings" or if its first path part is an old name, so
  // "Agents/Alert Management" becomes "Monitoring/Alert Management". A bare "Agent", the string
  // "/Core" and object keys stay.
  json value = json::parse(R"({"category":"AgentSettings","path":["Agent/Core","Agents/Alert Management","Settings","Agent"],
                               "AgentSettings":1,"n":[{"x":"AgentSettings/Core"},"/Core",3]})");
  migrate_legacy_categories(value);
  EXPECT_EQ(value, json::parse(R"({"category":"Monitoring","path":["Monitoring/Core","Monitoring/Alert Management","Settings","Agent"],
                                   "AgentSettings":1,"n":[{"x":"Monitoring/Core"},"/Core",3]})"));
}

TEST(ReadElementPayload, PlainEnvelopesAndOtherForms) {
  // No blob at all reads as null, while a blob of zero bytes, in the cases below, reads as the
  // empty string.
  EXPECT_EQ(read_element_payload(make_element("e", "Note"), std::nullopt, types()), json(nullptr));
  // An object with "it" gives that member and drops its neighbours; an object without it is the
  // payload itself. The last case shows that old category names are rewritten during the read.
  struct Case {
    std::string blob;
    json expected;
  } cases[] = {
      {R"({"InputSource":"LocalDB","InputSourceLocked":true,"it":{"a":1}})", json::parse(R"({"a":1})")},
      {R"({"a":1})", json::parse(R"({"a":1})")},
      {"", json("")},
      {R"({"it":{"c":"Agent/Core"}})", json::parse(R"({"c":"Monitoring/Core"})")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_element_payload(with_blob("Note", bytes_of(c.blob)), std::nullopt, types()), c.expected) << c.blob;
  }
}

TEST(ReadElementPayload, SealedPayloadsOpenOnlyWithTheirKey) {
  const Element secret = with_blob("Secret", sealed(R"({"it":{"pin":"1234"}})"));
  const json marker_of_sealed = decode_payload_bytes(*secret.element_data_blob);
  // The nonce changes on each run, and so do these bytes. The check makes sure they decoded to the
  // marker, since the comparisons below depend on that.
  ASSERT_TRUE(marker_of_sealed.contains("_undecoded"));
  EXPECT_EQ(read_element_payload(secret, kKey, types()), json::parse(R"({"pin":"1234"})"));
  EXPECT_EQ(read_element_payload(secret, std::nullopt, types()), marker_of_sealed);
  // A wrong key is no error here: the result is the same marker as without a key.
  EXPECT_EQ(read_element_payload(secret, kOtherKey, types()), marker_of_sealed);
  // A record written before its type was protected reads as it is.
  EXPECT_EQ(read_element_payload(with_blob("Secret", bytes_of(R"({"it":[1]})")), kKey, types()), json::parse("[1]"));
}

TEST(SealAttributes, WhatIsSealedOpensUnderItsKeyAsTheAttributes) {
  const json cases[] = {
      json::parse(R"({"pin":"1234","n":[1,2]})"),
      json::parse("[]"),
      json::object(),
  };
  // Goes through read_element_payload rather than looking into the blob, so it holds the two
  // functions to each other. Arrays and empty objects must come back unchanged too.
  for (const json& attributes : cases) {
    auto blob = seal_attributes("Secret", attributes, kKey);
    ASSERT_TRUE(blob) << attributes.dump();
    const Element secret = with_blob("Secret", *blob);
    EXPECT_EQ(read_element_payload(secret, kKey, types()), attributes);
    EXPECT_TRUE(read_element_payload(secret, kOtherKey, types())->contains("_undecoded")) << attributes.dump();
  }
  EXPECT_EQ(fmt_core_error(seal_attributes("Secret", json::object(), std::vector<std::uint8_t>(16, 7)).error()),
            "Validation error: Invalid master key length");
}

TEST(ReadElementPayload, ProtectedTextThatIsNoJsonStructureFails) {
  // The type is protected and a key is given, but the bytes neither open nor parse as an object or
  // array, so the read fails and names the element and its type. Without the key the same bytes
  // are plain text.
  Element secret = with_blob("Secret", bytes_of("abc"));
  secret.element_id = "s-1";
  auto read = read_element_payload(secret, kKey, types());
  ASSERT_FALSE(read);
  EXPECT_EQ(fmt_core_error(read.error()), "Security error: Failed to decrypt protected payload for s-1 (Secret)");
  EXPECT_EQ(read_element_payload(secret, std::nullopt, types()), json("abc"));
  // A type that is not marked reads the raw text when the key does not open it.
  EXPECT_EQ(read_element_payload(with_blob("Note", bytes_of("abc")), kKey, types()), json("abc"));
}

TEST(UpsertElement, InsertsThenUpdates) {
  TempFolder temp;
  auto store = testing::open_test_store(temp.path());
  Element note = make_element("n1", "Note");
  note.element_data_blob = bytes_of(R"({"it":{"v":1}})");
  ASSERT_TRUE(upsert_element(*store, note));
  note.element_data_blob = bytes_of(R"({"it":{"v":2}})");
  ASSERT_TRUE(upsert_element(*store, note));
  // A second store on the same folder starts with an empty cache, so this read shows what reached
  // the database and not what the first store remembers.
  auto other = testing::open_test_store(temp.path());
  auto stored = other->get_element("n1", "Note");
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ(read_element_payload(**stored, std::nullopt, types()), json::parse(R"({"v":2})"));
  EXPECT_EQ(fmt_core_error(upsert_element(*store, make_element("x", "Stray")).error()),
            "Validation error: ElementType 'Stray' is not enabled for this product");
}

// --- IAM structures ---

Element structure(std::string id, std::optional<std::string> owner, std::optional<std::string> meta,
                  std::optional<std::string> payload = std::nullopt) {
  Element e = make_element(std::move(id), "IAMStructure");
  e.element_owner_id = std::move(owner);
  e.element_meta_data = std::move(meta);
  // Without a payload the blob stays unset, which is different from an empty one: the nodes then
  // read as null.
  if (payload) e.element_data_blob = bytes_of(*payload);
  return e;
}

// Gives each test a fresh store in its own folder, plus helpers that list what a user sees and
// reduce the list to ids in the order returned.
class Iam : public ::testing::Test {
 protected:
  void SetUp() override { store = testing::open_test_store(temp.path()); }
  std::vector<VisibleIamStructure> visible(std::string_view user) {
    auto out = load_visible_iam_structures(*store, user, std::nullopt);
    EXPECT_TRUE(out);
    // Returns an empty list after a failed load, so the test reports the failure and goes on
    // without reading a missing value.
    return out ? *out : std::vector<VisibleIamStructure>{};
  }
  static std::vector<std::string> ids(const std::vector<VisibleIamStructure>& list) {
    std::vector<std::string> out;
    for (const auto& s : list) out.push_back(s.element_id);
    return out;
  }
  // Declared before the store so that it is destroyed after it, and the folder outlives the
  // fixture's hold on the store.
  TempFolder temp;
  std::shared_ptr<StorageState> store;
};

TEST_F(Iam, UserSettingsStructuresAreSeenOnlyByTheirOwner) {
  ASSERT_TRUE(store->insert_element(structure("us-b", "B", R"({"iam_type":"UserSettings"})")));
  // Having no owner, it matches no user and appears in neither list below.
  ASSERT_TRUE(store->insert_element(structure("us-none", std::nullopt, R"({"iam_type":"UserSettings"})")));
  // The space after the colon matters: this structure is not treated as a UserSettings one. B sees
  // it as well, and A, its owner, may edit and delete it.
  ASSERT_TRUE(store->insert_element(structure("spaced", "A", R"({"iam_type": "UserSettings"})")));
  ASSERT_TRUE(store->insert_element(structure("other-b", "B", std::nullopt)));
  ASSERT_TRUE(store->insert_element(structure("timeline-a", "A", R"({"iam_type":"Timeline"})")));
  const auto for_a = visible("A");
  EXPECT_EQ(ids(for_a), (std::vector<std::string>{"other-b", "spaced", "timeline-a"}));
  EXPECT_EQ(ids(visible("B")), (std::vector<std::string>{"other-b", "spaced", "timeline-a", "us-b"}));
  // The order is can_edit, read_only, can_delete, as in the expected values below.
  auto flags = [](const VisibleIamStructure& s) { return IamAccessFlags{s.can_edit, s.read_only, s.can_delete}; };
  EXPECT_EQ(flags(for_a[0]), (IamAccessFlags{false, true, false}));  // someone else's
  EXPECT_EQ(flags(for_a[1]), (IamAccessFlags{true, false, true}));   // own, not a system descriptor
  EXPECT_EQ(flags(for_a[2]), (IamAccessFlags{false, true, false}));  // own but a system kind
}

TEST_F(Iam, OrderIsCaseInsensitiveWithByteOrderForTies) {
  // "A" and "a" are equal when case is ignored, so their bytes decide and the capital comes first.
  // They go in as b, A, a, which keeps insertion order from passing by chance.
  for (const char* id : {"b", "A", "a"}) ASSERT_TRUE(store->insert_element(structure(id, std::nullopt, std::nullopt)));
  EXPECT_EQ(ids(visible("x")), (std::vector<std::string>{"A", "a", "b"}));
}

TEST_F(Iam, CachedCopiesAreListedAndWinOverStoredOnes) {
  ASSERT_TRUE(store->insert_element(structure("IAM-SYSTEM-SETTINGS", std::nullopt, std::nullopt, R"({"it":{"v":1}})")));
  auto other = testing::open_test_store(temp.path());  // its cache is empty: the stored copy only
  // This one exists in the second store's cache and has no durable row, yet it must be listed.
  ASSERT_TRUE(other->cache_element(structure("IAM-MEM", std::nullopt, std::nullopt)));
  ASSERT_TRUE(other->cache_element(structure("IAM-SYSTEM-SETTINGS", std::nullopt, std::nullopt, R"({"it":{"v":2}})")));
  const auto listed = load_visible_iam_structures(*other, "x", std::nullopt);
  ASSERT_TRUE(listed);
  EXPECT_EQ(ids(*listed), (std::vector<std::string>{"IAM-MEM", "IAM-SYSTEM-SETTINGS"}));
  EXPECT_EQ((*listed)[1].nodes, json::parse(R"({"v":2})"));  // the durable row still says 1
}

TEST_F(Iam, NodesComeFromIamNodesOnlyWhenThePayloadDescribesAStructure) {
  // RootAddress is what makes this payload a structure. The second element has IAMNodes but no
  // RootAddress, so its whole payload becomes the nodes.
  ASSERT_TRUE(store->insert_element(structure(
      "1", std::nullopt, std::nullopt, R"({"it":{"RootAddress":"[1]","IAMNodes":{"[1]":{},"[1.1]":{},"meta":{}}}})")));
  ASSERT_TRUE(store->insert_element(structure("2", std::nullopt, std::nullopt, R"({"it":{"IAMNodes":{"[1]":{}}}})")));
  ASSERT_TRUE(store->insert_element(structure("3", std::nullopt, std::nullopt)));
  Element sealed_secret = structure("4", std::nullopt, std::nullopt);
  // These bytes are not UTF-8, so the nodes hold the marker; one unreadable element does not make
  // the whole listing fail.
  sealed_secret.element_data_blob = Bytes{0xFF, 0x00, 0x80};
  ASSERT_TRUE(store->insert_element(sealed_secret));
  const auto list = visible("x");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].nodes, json::parse(R"({"[1]":{},"[1.1]":{},"meta":{}})"));
  // Keys in address form are counted: "[1]" and "[1.1]" make two, and "meta" is left out.
  EXPECT_EQ(list[0].node_count, 2u);
  EXPECT_EQ(list[1].nodes, json::parse(R"({"IAMNodes":{"[1]":{}}})"));
  EXPECT_EQ(list[1].node_count, 0u);
  EXPECT_EQ(list[2].nodes, json(nullptr));
  EXPECT_EQ(list[3].nodes, json::parse(R"({"_byte_length":3,"_reason":"non_utf8_binary","_undecoded":true})"));
  EXPECT_EQ(list[3].node_count, 0u);
}

}  // namespace
}  // namespace fellgrove
