/*
 * Pins down the byte layout and the error texts of sealing with a master key, and checks that the
 * reusable opener agrees with the one-shot function. Sealed data is compared by size and by what
 * it opens to, never by fixed bytes, since each sealing differs. The opener is then run over good
 * and bad records in a row, with decrypt_with_master_key as the reference for both results and
 * messages.
 */
#include "storage/master_key_cipher.hpp"
#include "storage/master_key_opener.hpp"

#include <gtest/gtest.h>

#include "support/random.hpp"

namespace fellgrove {
namespace {

// The size can be overridden so that tests can make keys of a refused length.
std::vector<std::uint8_t> random_key(std::size_t size = kMasterKeySize) {
  std::vector<std::uint8_t> key(size);
  EXPECT_TRUE(random::fill(key));
  return key;
}

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(MasterKeyCipher, SealsWithAFreshNonceAndOpensUnderTheSameKey) {
  const auto key = random_key();
  const auto plain = bytes("{\"it\":{\"SettingValue\":\"dark\"}}");
  auto a = encrypt_with_master_key(key, plain);
  auto b = encrypt_with_master_key(key, plain);
  ASSERT_TRUE(a && b);
  // The overhead is fixed: 12 bytes of nonce, a length the cases further down confirm, and 16
  // more. Empty input therefore still gives 28 bytes.
  EXPECT_EQ(a->size(), plain.size() + 28);
  EXPECT_NE(*a, *b);
  EXPECT_EQ(decrypt_with_master_key(key, *a), plain);
  EXPECT_EQ(decrypt_with_master_key(key, *b), plain);

  auto empty = encrypt_with_master_key(key, {});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 28u);
  EXPECT_EQ(decrypt_with_master_key(key, *empty), std::vector<std::uint8_t>{});
}

TEST(MasterKeyCipher, AnyChangedByteOrOtherKeyFailsWithOneText) {
  const auto key = random_key();
  auto sealed = encrypt_with_master_key(key, bytes("secret"));
  ASSERT_TRUE(sealed);
  const std::string expected = "Internal error: Decryption failed: aead operation failed";
  EXPECT_EQ(fmt_core_error(decrypt_with_master_key(random_key(), *sealed).error()), expected);
  // Flips one bit in each byte in turn, so damage to the nonce, the content and the tail is
  // covered. The text must match that of a wrong key, so a caller cannot tell the two apart.
  for (std::size_t i = 0; i < sealed->size(); ++i) {
    auto damaged = *sealed;
    damaged[i] ^= 0x01;
    auto opened = decrypt_with_master_key(key, damaged);
    ASSERT_FALSE(opened) << "byte " << i;
    EXPECT_EQ(fmt_core_error(opened.error()), expected);
  }
}

TEST(MasterKeyCipher, LengthChecksComeInTheirOrder) {
  struct Case {
    std::size_t key_size, sealed_size;
    std::string_view text;
  };
  // The key is checked first: 33 with 5 bytes of data reports the key, though the data is short
  // too. From 12 bytes on the nonce fits, so 12 and 27 reach the decryption and fail there.
  const Case cases[] = {
      {31, 40, "Validation error: Invalid master key length"},
      {33, 5, "Validation error: Invalid master key length"},
      {32, 11, "Validation error: Data too short to contain nonce"},
      {32, 12, "Internal error: Decryption failed: aead operation failed"},
      {32, 27, "Internal error: Decryption failed: aead operation failed"},
  };
  for (const auto& c : cases) {
    auto opened = decrypt_with_master_key(random_key(c.key_size), std::vector<std::uint8_t>(c.sealed_size, 7));
    ASSERT_FALSE(opened);
    EXPECT_EQ(fmt_core_error(opened.error()), c.text);
  }
  EXPECT_EQ(fmt_core_error(encrypt_with_master_key(random_key(31), bytes("x")).error()),
            "Validation error: Invalid master key length");
}

TEST(MasterKeyOpener, OneOpenerOpensRecordsInARowAsSingleOpensDo) {
  const auto key = random_key();
  auto first = encrypt_with_master_key(key, bytes("first record"));
  auto empty = encrypt_with_master_key(key, {});
  auto foreign = encrypt_with_master_key(random_key(), bytes("another user's"));
  auto last = encrypt_with_master_key(key, bytes("last"));
  ASSERT_TRUE(first && empty && foreign && last);
  auto damaged = *first;
  damaged.back() ^= 0x01;
  // A failed record between good ones: the opener goes on opening the next ones.
  const std::vector<std::vector<std::uint8_t>> records = {
      *first, damaged, *empty, *foreign, std::vector<std::uint8_t>(11, 7), std::vector<std::uint8_t>(27, 7), *last,
      *first};
  auto opener = MasterKeyOpener::create(key);
  ASSERT_TRUE(opener);
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    auto alone = decrypt_with_master_key(key, records[i]);
    auto in_row = opener->open(records[i]);
    // Both must agree on success before either value or error is read.
    ASSERT_EQ(in_row.has_value(), alone.has_value());
    if (alone) {
      EXPECT_EQ(*in_row, *alone);
    } else {
      EXPECT_EQ(fmt_core_error(in_row.error()), fmt_core_error(alone.error()));
    }
  }
  // Opens earlier records once more after the failures, out of their first order, to show that the
  // opener carries nothing over from one record to the next.
  EXPECT_EQ(opener->open(*first), bytes("first record"));
  EXPECT_EQ(opener->open(*last), bytes("last"));
  EXPECT_EQ(fmt_core_error(MasterKeyOpener::create(random_key(31)).error()),
            "Validation error: Invalid master key length");
}

}  // namespace
}  // namespace fellgrove
