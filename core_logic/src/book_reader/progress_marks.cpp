/*
 * Answers a member's progress marks from one held entry when store, database path, change token,
 * member and key digest all match, and otherwise loads them and overwrites the entry. The lock is
 * taken once to compare and again to swap, so two callers that miss together both load, and the
 * later swap is the one kept.
 */
#include "book_reader/progress_marks.hpp"

#include <utility>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "book_reader/reading_progress.hpp"

namespace fellgrove {
namespace {

// The key's SHA-256 digest: tells whether a caller holds the key the marks were opened with,
// without keeping the key. None when the digest cannot be made (the marks are then not kept).
template <class Digest>
std::optional<Digest> key_digest(std::span<const std::uint8_t> key) {
  Digest digest{};
  unsigned int size = 0;
  // EVP_Digest answers 1 on success; the size check also ties the digest type to SHA-256's 32
  // bytes.
  if (EVP_Digest(key.data(), key.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
      size != digest.size()) {
    return std::nullopt;
  }
  return digest;
}

}  // namespace

Result<std::shared_ptr<const ProgressMarksBySection>> load_progress_marks(ElementStoreAccess& store, std::string_view user_id,
                                                                          std::span<const std::uint8_t> master_key) {
  auto progress = load_reading_progress(store, user_id, master_key);
  if (!progress) return fail(progress.error());
  auto marks = std::make_shared<ProgressMarksBySection>();
  marks->reserve(progress->size());
  for (const auto& [section_id, record] : *progress) {
    marks->emplace(section_id, ProgressMarks{record.completed, record.bookmarked});
  }
  // The map becomes const here, so callers that share it cannot alter each other's marks.
  return std::shared_ptr<const ProgressMarksBySection>(std::move(marks));
}

Result<std::shared_ptr<const ProgressMarksBySection>> ProgressMarksCache::marks(
    StorageState& store, std::string_view user_id, std::span<const std::uint8_t> master_key,
    const StoreChangeToken& token) {
  const std::optional<KeyDigest> digest = key_digest<KeyDigest>(master_key);
  const std::filesystem::path database = store.database_path();
  if (digest) {
    auto held = held_.lock();
    if (!held) return fail(held.error());
    const Entry& entry = **held;
    // CRYPTO_memcmp takes the same time wherever the digests differ, so timing tells nothing about
    // the held one.
    if (entry.marks && entry.store == &store && entry.token == token && entry.user_id == user_id &&
        entry.database == database && CRYPTO_memcmp(entry.key_digest.data(), digest->data(), digest->size()) == 0) {
      return entry.marks;
    }
  }

  auto marks = load_progress_marks(store, user_id, master_key);
  if (!marks) return fail(marks.error());
  std::shared_ptr<const ProgressMarksBySection> loaded = std::move(*marks);

  auto held = held_.lock();
  if (!held) return fail(held.error());
  Entry& entry = **held;
  // Counted before the digest is looked at, so a load that cannot be kept still counts.
  ++entry.loads;
  if (!digest) return loaded;
  entry.store = &store;
  entry.database = database;
  entry.user_id = std::string(user_id);
  entry.key_digest = *digest;
  entry.token = token;
  // Only the pointer is replaced: a caller still using the former map keeps it alive.
  entry.marks = loaded;
  return loaded;
}

std::size_t ProgressMarksCache::loads() {
  auto held = held_.lock_ignoring_poison();
  return held->loads;
}

}  // namespace fellgrove
