/*
 * Overwrites secret bytes before their storage is released, reused or left behind in a moved-from
 * object.
 */
#include "support/secret.hpp"

#include <openssl/crypto.h>

namespace fellgrove {

void secure_wipe(void* data, std::size_t size) {
  // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is not read
  // again.
  if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

void secure_wipe(std::string& text) {
  secure_wipe(text.data(), text.size());
  text.clear();
}

SecretBytes& SecretBytes::operator=(const SecretBytes& other) {
  if (this != &other) {
    // Wiped first, since the assignment may free the old storage; the self check keeps this from
    // erasing its own source.
    wipe();
    bytes_ = other.bytes_;
  }
  return *this;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    wipe();
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

void SecretBytes::wipe() {
  secure_wipe(bytes_.data(), bytes_.capacity());
  bytes_.clear();
}

// A moved-from std::string may keep its short-string buffer, so both sides are wiped.
SecretString::SecretString(SecretString&& other) noexcept : text_(other.text_) { other.wipe(); }

SecretString& SecretString::operator=(const SecretString& other) {
  if (this != &other) {
    wipe();
    text_ = other.text_;
  }
  return *this;
}

SecretString& SecretString::operator=(SecretString&& other) noexcept {
  if (this != &other) {
    wipe();
    // Copied, not moved, so the other's characters stay where its wipe reaches them.
    text_ = other.text_;
    other.wipe();
  }
  return *this;
}

void SecretString::wipe() {
  secure_wipe(text_.data(), text_.capacity());
  text_.clear();
}

}  // namespace fellgrove
