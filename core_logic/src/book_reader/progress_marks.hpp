#pragma once
// A member's progress marks (completed, bookmarked) by section id, as section search hands them
// out with its hits, kept between searches beside the store so that a member who has read much
// does not pay for opening every progress record on every search.
//
// The marks are those `load_reading_progress` gives for the member and key, and are given again
// only while the store's change token of the progress rows (`read_store_change_token` over
// `kAcimProgressType`, read by the caller before asking) is the one they were loaded at: any
// progress write through the store's connection, and any commit of another connection, moves it,
// and the member's rows are read and opened again. A load that fails is not kept, so every
// search fails as the load does. The marks of one member are kept at a time, beside a SHA-256
// digest of the key that opened them (never the key): another key, or another member, loads
// afresh and so meets the load's own errors.
//
// Thread-safety: any number of tasks may call it at once. The held entry sits behind its own
// lock, taken only to compare and swap it, never while the store is read; the marks are
// immutable and shared.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "book_reader/store_change_token.hpp"
#include "storage/element_store_access.hpp"
#include "storage/storage_state.hpp"
#include "support/core_error.hpp"
#include "support/guarded.hpp"

namespace fellgrove {

struct ProgressMarks {
  bool completed = false;
  bool bookmarked = false;
};
using ProgressMarksBySection = std::unordered_map<std::string, ProgressMarks>;

// The marks of `load_reading_progress` for the member, read now and kept by no cache.
Result<std::shared_ptr<const ProgressMarksBySection>> load_progress_marks(ElementStoreAccess& store, std::string_view user_id,
                                                                          std::span<const std::uint8_t> master_key);

class ProgressMarksCache {
 public:
  Result<std::shared_ptr<const ProgressMarksBySection>> marks(StorageState& store, std::string_view user_id,
                                                              std::span<const std::uint8_t> master_key,
                                                              const StoreChangeToken& token);

  // How many loads of the progress from the store succeeded.
  std::size_t loads();

 private:
  using KeyDigest = std::array<unsigned char, 32>;
  struct Entry {
    const StorageState* store = nullptr;
    std::filesystem::path database;
    std::string user_id;
    KeyDigest key_digest{};
    std::optional<StoreChangeToken> token;
    std::shared_ptr<const ProgressMarksBySection> marks;
    std::size_t loads = 0;
  };

  Guarded<Entry> held_;
};

}  // namespace fellgrove
