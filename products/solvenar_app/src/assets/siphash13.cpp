/*
 * Computes a keyed hash by feeding the input in 8-byte blocks through four 64-bit words, then a
 * last block with the leftover bytes and the length.
 */
#include "assets/siphash13.hpp"

#include <cstring>

namespace solvenar {
namespace {

// `b` must lie between 1 and 63, since a shift by 64 is undefined.
inline std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
};

// Assembling the value byte by byte gives the same number on any host byte order and needs no
// alignment.
inline std::uint64_t load_le(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  State s{0x736f6d6570736575ULL ^ k0, 0x646f72616e646f6dULL ^ k1, 0x6c7967656e657261ULL ^ k0,
          0x7465646279746573ULL ^ k1};
  s.v1 ^= 0xee;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  const std::size_t whole = n - (n % 8);
  for (std::size_t i = 0; i < whole; i += 8) {
    const std::uint64_t m = load_le(p + i);
    s.v3 ^= m;
    s.round();
    s.v0 ^= m;
  }
  // The length modulo 256 fills the top byte. For the 11 bytes of "/index.html", `whole` is 8, the
  // last three bytes fill the low 24 bits and 11 sits on top.
  std::uint64_t b = static_cast<std::uint64_t>(n) << 56;
  for (std::size_t i = 0; i < n % 8; ++i) b |= static_cast<std::uint64_t>(p[whole + i]) << (8 * i);
  s.v3 ^= b;
  s.round();
  s.v0 ^= b;
  s.v2 ^= 0xee;
  s.round();
  s.round();
  s.round();
  const std::uint64_t h1 = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  s.v1 ^= 0xdd;
  s.round();
  s.round();
  s.round();
  const std::uint64_t h2 = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  return {h1, h2};
}

}  // namespace solvenar
