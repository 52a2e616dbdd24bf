/*
 * Drives the save, read and delete calls for provider credentials against a temporary store. The
 * fixture gives each test a fresh store and two fixed master keys, and looks at results from two
 * sides: through the public read for the decrypted pair, and through the store for the raw
 * elements. The last two tests provoke errors, first with a wrong key and a damaged blob, then
 * with a FaultyStore placed in front of the real store.
 */
#include "security/cloud_credentials.hpp"

#include <gtest/gtest.h>

#include "storage/master_key_cipher.hpp"
#include "security/tests/store_fixture.hpp"

namespace fellgrove {
namespace {

using testing::error_text;
using testing::FaultyStore;
using testing::TempStore;

class CloudCredentials : public ::testing::Test {
 protected:
  TempStore store;
  // Two different 32-byte keys, so that a blob sealed under one cannot be opened with the other.
  const std::vector<std::uint8_t> key_a = std::vector<std::uint8_t>(32, 1);
  const std::vector<std::uint8_t> key_b = std::vector<std::uint8_t>(32, 2);

  // Goes past the credential functions to the elements themselves, because ids, revisions and
  // sealed blobs do not appear in `SavedCredential`.
  std::vector<Element> credentials_of(std::string_view user) {
    return *store.access().list_elements_by_owner_and_type(user, "CloudCredential");
  }
  // Folds the two-level answer into one optional. A failed call is recorded as a test failure
  // before it turns into `std::nullopt`, so a test that expects none cannot pass on an error.
  std::optional<std::pair<std::string, std::string>> read(std::string_view user, std::span<const std::uint8_t> key,
                                                          std::string_view provider) {
    auto got = get_cloud_credentials(store.access(), user, key, provider);
    EXPECT_TRUE(got) << error_text(got);
    if (!got || !*got) return std::nullopt;
    return std::pair{(*got)->email, std::string((*got)->password.view())};
  }
};

TEST_F(CloudCredentials, SaveReadAndReplaceInPlace) {
  // The spaces around the key are dropped, those in the two texts are kept: the key is found below
  // without them, while the e-mail comes back as " me@x ".
  ASSERT_TRUE(save_cloud_credentials(store.access(), "u1", key_a, " wordpress-member ", " me@x ", " p w "));
  EXPECT_EQ(read("u1", key_a, "wordpress-member"), (std::pair<std::string, std::string>{" me@x ", " p w "}));
  const auto first = credentials_of("u1");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].element_topic, "wordpress-member");
  // An insert leaves the revision unset; the replacement further down is what sets one.
  EXPECT_FALSE(first[0].element_revision);

  ASSERT_TRUE(save_cloud_credentials(store.access(), "u1", key_a, "wordpress-member", "other@x", "second"));
  const auto second = credentials_of("u1");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].element_id, first[0].element_id);
  ASSERT_TRUE(second[0].element_revision);
  // 36 characters is the length of a UUID written with its hyphens.
  EXPECT_EQ(second[0].element_revision->size(), 36u);
  EXPECT_NE(second[0].element_data_blob, first[0].element_data_blob);
  EXPECT_EQ(read("u1", key_a, "wordpress-member"), (std::pair<std::string, std::string>{"other@x", "second"}));

  // The sealed blob is the type's envelope under the user's key.
  auto opened = decrypt_with_master_key(key_a, *second[0].element_data_blob);
  ASSERT_TRUE(opened);
  // Compared as raw text, so the order of the fields counts as well as their values.
  EXPECT_EQ(std::string(opened->begin(), opened->end()),
            R"({"InputSource":"LocalDB","InputSourceLocked":true,"it":{"email":"other@x","password":"second"}})");
}

TEST_F(CloudCredentials, KeysAreTrimmedCaseSensitiveAndRequired) {
  ASSERT_TRUE(save_cloud_credentials(store.access(), "u1", key_a, "wordpress-member", "me@x", "pw"));
  EXPECT_EQ(read("u1", key_a, "WordPress-Member"), std::nullopt);
  EXPECT_EQ(read("u1", key_a, "never-saved"), std::nullopt);
  EXPECT_TRUE(delete_cloud_credentials(store.access(), "u1", "never-saved"));
  const std::string required = "Validation error: Credential provider is required";
  // A key made only of white space is empty after trimming, so all three operations refuse it with
  // the same text.
  EXPECT_EQ(error_text(get_cloud_credentials(store.access(), "u1", key_a, " \t")), required);
  EXPECT_EQ(error_text(save_cloud_credentials(store.access(), "u1", key_a, "", "a", "b")), required);
  EXPECT_EQ(error_text(delete_cloud_credentials(store.access(), "u1", "  ")), required);
  EXPECT_TRUE(delete_cloud_credentials(store.access(), "u1", " wordpress-member"));
  EXPECT_TRUE(credentials_of("u1").empty());
}

TEST_F(CloudCredentials, EmptyTextsReadAsNoneAndUsersAreKeptApart) {
  // Saving accepts an empty text; the read is what turns a half-filled pair into none.
  ASSERT_TRUE(save_cloud_credentials(store.access(), "u1", key_a, "blank-password", "me@x", ""));
  ASSERT_TRUE(save_cloud_credentials(store.access(), "u1", key_a, "blank-email", "", "pw"));
  EXPECT_EQ(read("u1", key_a, "blank-password"), std::nullopt);
  EXPECT_EQ(read("u1", key_a, "blank-email"), std::nullopt);

  ASSERT_TRUE(save_cloud_credentials(store.access(), "u1", key_a, "wordpress-member", "ann@x", "pa"));
  ASSERT_TRUE(save_cloud_credentials(store.access(), "u2", key_b, "wordpress-member", "bea@x", "pb"));
  EXPECT_EQ(read("u1", key_a, "wordpress-member"), (std::pair<std::string, std::string>{"ann@x", "pa"}));
  EXPECT_EQ(read("u2", key_b, "wordpress-member"), (std::pair<std::string, std::string>{"bea@x", "pb"}));
  // Both users hold the same provider key, so a delete that went by topic alone could remove the
  // first user's credential too.
  EXPECT_TRUE(delete_cloud_credentials(store.access(), "u2", "wordpress-member"));
  EXPECT_EQ(read("u1", key_a, "wordpress-member"), (std::pair<std::string, std::string>{"ann@x", "pa"}));
}

TEST_F(CloudCredentials, ReadErrors) {
  ASSERT_TRUE(save_cloud_credentials(store.access(), "u1", key_a, "p", "me@x", "pw"));
  EXPECT_TRUE(error_text(get_cloud_credentials(store.access(), "u1", key_b, "p")).starts_with("Internal error: Decryption failed: "));

  Element damaged = credentials_of("u1")[0];
  const std::string junk = "{no";
  // The junk is sealed under the right key, so decryption succeeds and the error comes one step
  // later, from the JSON parser.
  damaged.element_data_blob =
      *encrypt_with_master_key(key_a, std::span(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size()));
  ASSERT_TRUE(store.access().update_element(damaged));
  EXPECT_TRUE(error_text(get_cloud_credentials(store.access(), "u1", key_a, "p")).starts_with("Internal error: Invalid credential JSON: "));
}

TEST_F(CloudCredentials, StoreFailuresAreWrapped) {
  // Fails just the named operation and lets the others through to the fixture's store. The inner
  // lambda copies `op`, because it is still called after the outer one has returned.
  const auto failing = [&](std::string op) {
    return FaultyStore(store.access(), [op](std::string_view o, const Element*) -> std::optional<CoreError> {
      if (o == op) return CoreError::storage("disk full");
      return std::nullopt;
    });
  };
  auto insert_fails = failing("insert");
  EXPECT_EQ(error_text(save_cloud_credentials(insert_fails, "u1", key_a, "p", "a", "b")),
            "Storage error: Failed to save cloud credentials: Storage error: disk full");
  // Saved through the working store, so the next save finds an element and takes the update path,
  // and the delete has something to remove.
  ASSERT_TRUE(save_cloud_credentials(store.access(), "u1", key_a, "p", "a", "b"));
  auto update_fails = failing("update");
  EXPECT_EQ(error_text(save_cloud_credentials(update_fails, "u1", key_a, "p", "a", "c")),
            "Storage error: Failed to update cloud credentials: Storage error: disk full");
  auto delete_fails = failing("delete");
  EXPECT_EQ(error_text(delete_cloud_credentials(delete_fails, "u1", "p")),
            "Storage error: Failed to delete cloud credentials: Storage error: disk full");
  auto list_fails = failing("list_by_owner");
  // A failed listing reaches the reader unwrapped, unlike the write failures above.
  EXPECT_EQ(error_text(get_cloud_credentials(list_fails, "u1", key_a, "p")), "Storage error: disk full");
}

}  // namespace
}  // namespace fellgrove
