/*
 * Builds the pair set of a text in one pass and tests a needle's set against it word by word.
 */
#include "book_reader/byte_pairs.hpp"

#include <cstddef>

namespace fellgrove {

BytePairs::BytePairs(std::string_view text) {
  for (std::size_t i = 1; i < text.size(); ++i) {
    const auto first = static_cast<unsigned char>(text[i - 1]);
    const auto second = static_cast<unsigned char>(text[i]);
    // "ab" gives 33 * 32 + 2 = 1058, bit 34 of word 16; the largest value is 2047.
    const unsigned bit = ((first & 0x3Fu) << 5) | (second & 0x1Fu);
    bits_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
}

bool BytePairs::may_contain(const BytePairs& needle) const {
  std::uint64_t missing = 0;
  for (std::size_t i = 0; i < bits_.size(); ++i) missing |= needle.bits_[i] & ~bits_[i];
  return missing == 0;
}

}  // namespace fellgrove
