#pragma once
// `MasterKeyOpener`: decrypt_with_master_key for many records under one key. The cipher context
// and the expanded key are made once, for a listing that opens a user's records one after
// another; each record then costs only its own nonce and its bytes. The opener holds the expanded
// key until it is destroyed (OpenSSL wipes the context when it frees it). One thread at a time.

#include <cstdint>
#include <span>
#include <vector>

#include "storage/master_key_cipher.hpp"
#include "support/core_error.hpp"

struct evp_cipher_ctx_st;

namespace fellgrove {

class MasterKeyOpener {
 public:
  // Validation "Invalid master key length" unless the key has 32 bytes.
  static Result<MasterKeyOpener> create(std::span<const std::uint8_t> master_key);
  MasterKeyOpener(MasterKeyOpener&& other) noexcept;
  MasterKeyOpener(const MasterKeyOpener&) = delete;
  MasterKeyOpener& operator=(const MasterKeyOpener&) = delete;
  MasterKeyOpener& operator=(MasterKeyOpener&&) = delete;
  ~MasterKeyOpener();

  // The answer and the errors of decrypt_with_master_key with this opener's key.
  Result<std::vector<std::uint8_t>> open(std::span<const std::uint8_t> sealed);

 private:
  explicit MasterKeyOpener(evp_cipher_ctx_st* ctx) : ctx_(ctx) {}
  evp_cipher_ctx_st* ctx_;
};

}  // namespace fellgrove
