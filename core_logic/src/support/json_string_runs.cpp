#include "support/json_string_runs.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fellgrove::json {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// The high bit of each byte of `word` that is zero. A byte above a flagged one may be flagged
// too (a borrow), but the lowest flagged byte is always the first zero byte.
constexpr std::uint64_t zero_bytes(std::uint64_t word) { return (word - kOnes) & ~word & kHighBits; }

// The same for the bytes that end a plain run: below 0x20, past ASCII, '"' or '\'.
constexpr std::uint64_t run_ends(std::uint64_t word) {
  return (((word - kOnes * 0x20) | word) & kHighBits) | zero_bytes(word ^ (kOnes * '"')) |
         zero_bytes(word ^ (kOnes * '\\'));
}

}  // namespace

const char* plain_run_end(const char* at, const char* end) {
  static_assert(std::endian::native == std::endian::little, "the lowest flagged bit is the first byte");
#if defined(__SSE2__)
  // Sixteen bytes at a time: a signed comparison with 0x20 finds the control characters and the
  // bytes past ASCII (negative as signed bytes) at once.
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  while (end - at >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i ends = _mm_or_si128(_mm_cmplt_epi8(bytes, space),
                                      _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
    if (const int mask = _mm_movemask_epi8(ends); mask != 0) return at + std::countr_zero(static_cast<unsigned>(mask));
    at += 16;
  }
#endif
  for (;;) {
    const std::size_t left = static_cast<std::size_t>(end - at);
    if (left == 0) return end;
    // Past the end the word is zero, and a zero byte ends a run there.
    std::uint64_t word = 0;
    if (left >= sizeof word) {
      std::memcpy(&word, at, sizeof word);
    } else {
      std::memcpy(&word, at, left);
    }
    if (const std::uint64_t ends = run_ends(word); ends != 0) {
      return at + std::min<std::size_t>(left, static_cast<std::size_t>(std::countr_zero(ends)) / 8);
    }
    at += sizeof word;
  }
}

}  // namespace fellgrove::json
