/*
 * Seals and opens single records with OpenSSL's AES-256-GCM. Sealing builds nonce, ciphertext and
 * tag in one buffer; opening goes through a MasterKeyOpener, which keys its context once and takes
 * a new nonce for each record. decrypt_with_master_key is the same path with an opener made for
 * one call, so both ways of decrypting share their checks and errors. Contexts are set up in a
 * fixed order: cipher, nonce length, then key and nonce.
 */
#include "storage/master_key_cipher.hpp"
#include "storage/master_key_opener.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include <openssl/evp.h>

#include "support/random.hpp"
#include "support/secret.hpp"

namespace fellgrove {

namespace {

// One text for every cause, so a caller cannot tell a wrong key from damaged data.
constexpr std::string_view kPrimitiveError = "aead operation failed";

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext new_context() { return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

// Fetched once for the process: an implicit fetch on every init cost more than opening a short
// record. The fetched cipher is immutable and shared by all threads; null when the provider has
// none, and then every init fails.
const EVP_CIPHER* aes_256_gcm() {
  static const std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(
      EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr), &EVP_CIPHER_free);
  return cipher.get();
}

int as_int(std::size_t n) { return static_cast<int>(n); }

CoreError decryption_failed() { return CoreError::internal(fmt::format("Decryption failed: {}", kPrimitiveError)); }

}  // namespace

Result<std::vector<std::uint8_t>> encrypt_with_master_key(std::span<const std::uint8_t> master_key,
                                                          std::span<const std::uint8_t> plaintext) {
  if (master_key.size() != kMasterKeySize) return fail(CoreError::validation("Invalid master key length"));
  const auto refused = [] { return fail(CoreError::internal(fmt::format("Encryption failed: {}", kPrimitiveError))); };

  // Sized in full up front so the cipher writes straight into place: 100 bytes of plaintext make
  // 12 + 100 + 16 = 128.
  std::vector<std::uint8_t> sealed(kNonceSize + plaintext.size() + kTagSize);
  // GCM breaks down when a nonce repeats under one key, so a failed random fill ends the call
  // before anything is encrypted.
  if (auto filled = random::fill(std::span(sealed.data(), kNonceSize)); !filled) return fail(filled.error());

  CipherContext ctx = new_context();
  int written = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, as_int(kNonceSize), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, master_key.data(), sealed.data()) != 1) {
    return refused();
  }
  std::uint8_t* out = sealed.data() + kNonceSize;
  // An empty plaintext skips the update but still gets a tag, giving a 28-byte record that open
  // accepts.
  if (!plaintext.empty() &&
      EVP_EncryptUpdate(ctx.get(), out, &written, plaintext.data(), as_int(plaintext.size())) != 1) {
    return refused();
  }
  int final_written = 0;
  // The tag exists only once the final step has run, so the two calls must keep this order. GCM is
  // a stream mode: the final step adds no bytes, and the tag goes right after the ciphertext.
  if (EVP_EncryptFinal_ex(ctx.get(), out + written, &final_written) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, as_int(kTagSize), out + plaintext.size()) != 1) {
    return refused();
  }
  return sealed;
}

Result<MasterKeyOpener> MasterKeyOpener::create(std::span<const std::uint8_t> master_key) {
  if (master_key.size() != kMasterKeySize) return fail(CoreError::validation("Invalid master key length"));
  CipherContext ctx = new_context();
  // The key is expanded once here; each record then sets only its own nonce.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, as_int(kNonceSize), nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, master_key.data(), nullptr) != 1) {
    return fail(decryption_failed());
  }
  return MasterKeyOpener(ctx.release());
}

// The source is left with null, which EVP_CIPHER_CTX_free ignores, so the context is freed once.
MasterKeyOpener::MasterKeyOpener(MasterKeyOpener&& other) noexcept : ctx_(std::exchange(other.ctx_, nullptr)) {}

MasterKeyOpener::~MasterKeyOpener() { EVP_CIPHER_CTX_free(ctx_); }

Result<std::vector<std::uint8_t>> MasterKeyOpener::open(std::span<const std::uint8_t> sealed) {
  if (sealed.size() < kNonceSize) return fail(CoreError::validation("Data too short to contain nonce"));
  // A record of 12 to 27 bytes has a nonce but no room for a tag, and gets the same text as a
  // failed tag check.
  if (sealed.size() < kNonceSize + kTagSize) return fail(decryption_failed());

  const std::size_t body = sealed.size() - kNonceSize - kTagSize;
  const std::uint8_t* ciphertext = sealed.data() + kNonceSize;
  std::array<std::uint8_t, kTagSize> tag;
  // Copied because the control call below takes a non-const pointer while the input is read-only.
  std::copy_n(ciphertext + body, kTagSize, tag.begin());
  std::vector<std::uint8_t> plaintext(body);
  const auto failed = [&plaintext] {
    // Unauthenticated plaintext never leaves this function.
    secure_wipe(plaintext.data(), plaintext.size());
    return fail(decryption_failed());
  };

  int written = 0;
  // Null cipher and key keep those already in the context. Setting the nonce also starts a fresh
  // message, whether the record before it opened or failed.
  if (EVP_DecryptInit_ex(ctx_, nullptr, nullptr, nullptr, sealed.data()) != 1) return failed();
  if (body > 0 && EVP_DecryptUpdate(ctx_, plaintext.data(), &written, ciphertext, as_int(body)) != 1) return failed();
  int final_written = 0;
  // The final step compares the tag; until it returns 1 the bytes in plaintext are unproven.
  if (EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_GCM_SET_TAG, as_int(kTagSize), tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx_, plaintext.data() + written, &final_written) != 1) {
    return failed();
  }
  return plaintext;
}

Result<std::vector<std::uint8_t>> decrypt_with_master_key(std::span<const std::uint8_t> master_key,
                                                          std::span<const std::uint8_t> sealed) {
  auto opener = MasterKeyOpener::create(master_key);
  if (!opener) return fail(std::move(opener.error()));
  return opener->open(sealed);
}

}  // namespace fellgrove
