/*
 * Seals and opens byte strings with AES-256-GCM through OpenSSL. Both functions share one layout,
 * nonce then ciphertext then tag, so what encryption returns can be passed to decryption
 * unchanged. The nonce is drawn anew for each call and travels with the data, leaving the key as
 * the only thing a caller must keep.
 */
#include "security/master_key_cipher.hpp"

#include <memory>

#include <openssl/evp.h>

#include "support/random.hpp"
#include "support/secret.hpp"

namespace fellgrove {

namespace {

// One text for every cause, so a caller cannot tell a wrong key from damaged data.
constexpr std::string_view kPrimitiveError = "aead operation failed";

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The deleter frees the context on every return path, including the early ones; a failed
// allocation gives an empty pointer, which callers test.
CipherContext new_context() { return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

// OpenSSL takes lengths as int, so `n` must fit in one.
int as_int(std::size_t n) { return static_cast<int>(n); }

}  // namespace

Result<std::vector<std::uint8_t>> encrypt_with_master_key(std::span<const std::uint8_t> master_key,
                                                          std::span<const std::uint8_t> plaintext) {
  // OpenSSL gets the key as a bare pointer and reads the full key length from it, so the size has
  // to be checked here.
  if (master_key.size() != kMasterKeySize) return fail(CoreError::validation("Invalid master key length"));
  const auto refused = [] { return fail(CoreError::internal(fmt::format("Encryption failed: {}", kPrimitiveError))); };

  // GCM ciphertext is as long as its plaintext: 5 bytes of input give a nonce, 5 bytes and a tag.
  std::vector<std::uint8_t> sealed(kNonceSize + plaintext.size() + kTagSize);
  // GCM loses its protection when a nonce repeats under the same key, so a failed draw ends the
  // call.
  if (auto filled = random::fill(std::span(sealed.data(), kNonceSize)); !filled) return fail(filled.error());

  CipherContext ctx = new_context();
  int written = 0;
  // The order is fixed: choose the cipher, set the nonce length, then load key and nonce, which
  // are read by that length.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, as_int(kNonceSize), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, master_key.data(), sealed.data()) != 1) {
    return refused();
  }
  std::uint8_t* out = sealed.data() + kNonceSize;
  // Empty input skips the update, `written` stays 0 and the result is just nonce and tag.
  if (!plaintext.empty() &&
      EVP_EncryptUpdate(ctx.get(), out, &written, plaintext.data(), as_int(plaintext.size())) != 1) {
    return refused();
  }
  int final_written = 0;
  // The tag exists only after the final call, which for GCM adds no ciphertext.
  if (EVP_EncryptFinal_ex(ctx.get(), out + written, &final_written) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, as_int(kTagSize), out + plaintext.size()) != 1) {
    return refused();
  }
  return sealed;
}

Result<std::vector<std::uint8_t>> decrypt_with_master_key(std::span<const std::uint8_t> master_key,
                                                          std::span<const std::uint8_t> sealed) {
  if (master_key.size() != kMasterKeySize) return fail(CoreError::validation("Invalid master key length"));
  if (sealed.size() < kNonceSize) return fail(CoreError::validation("Data too short to contain nonce"));
  const auto failed = [] { return fail(CoreError::internal(fmt::format("Decryption failed: {}", kPrimitiveError))); };
  // Long enough for a nonce but not for a tag gives the same text as a wrong key. The check also
  // keeps the unsigned subtraction below from wrapping.
  if (sealed.size() < kNonceSize + kTagSize) return failed();

  const std::size_t body = sealed.size() - kNonceSize - kTagSize;
  const std::uint8_t* ciphertext = sealed.data() + kNonceSize;
  // Copied because the control call takes a pointer to non-const data.
  std::vector<std::uint8_t> tag(ciphertext + body, ciphertext + body + kTagSize);
  std::vector<std::uint8_t> plaintext(body);

  CipherContext ctx = new_context();
  int written = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, as_int(kNonceSize), nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, master_key.data(), sealed.data()) != 1) {
    return failed();
  }
  if (body > 0 && EVP_DecryptUpdate(ctx.get(), plaintext.data(), &written, ciphertext, as_int(body)) != 1) {
    secure_wipe(plaintext.data(), plaintext.size());
    return failed();
  }
  int final_written = 0;
  // The expected tag has to be set before the final call, which compares it and fails on a
  // mismatch.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, as_int(kTagSize), tag.data()) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), plaintext.data() + written, &final_written) != 1) {
    // Unauthenticated plaintext never leaves this function.
    secure_wipe(plaintext.data(), plaintext.size());
    return failed();
  }
  // An ordinary vector: wiping it after use is up to the caller.
  return plaintext;
}

}  // namespace fellgrove
