#pragma once
// SipHash-1-3 with its 128-bit output (one compression round, three finalization rounds), the hash
// of the embedded file table. Shared by the build-time table generator and the run-time lookup.

#include <cstdint>
#include <string_view>

namespace solvenar {

struct Hash128 {
  std::uint64_t h1;  // first 64 bits of the output
  std::uint64_t h2;  // second 64 bits
};

Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes);

// The table's three values for a key: g selects the displacement pair, f1 and f2 place the key.
struct TableHashes {
  std::uint32_t g;
  std::uint32_t f1;
  std::uint32_t f2;
};

inline TableHashes table_hashes(std::uint64_t key, std::string_view path) {
  const Hash128 h = siphash13_128(0, key, path);
  return {static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1), static_cast<std::uint32_t>(h.h2)};
}

// (d2 + f1 * d1 + f2) modulo 2^32, then modulo the entry count.
inline std::uint32_t table_slot(const TableHashes& h, std::uint32_t d1, std::uint32_t d2, std::uint32_t entries) {
  const std::uint32_t mixed = d2 + h.f1 * d1 + h.f2;
  return mixed % entries;
}

}  // namespace solvenar
