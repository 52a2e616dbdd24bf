#pragma once
// Which pairs of adjacent bytes a text holds, folded into 2048 bits (the low six bits of the
// first byte beside the low five of the second, so pairs of ASCII letters, digits and white
// space keep bits of their own). A text that contains a needle holds every pair of the needle's
// bytes, so a text whose set lacks one of them cannot contain it and a search need not read it.
// Folding only lets different pairs share a bit: a set may say a needle could be there when it
// is not, never the other way round.

#include <array>
#include <cstdint>
#include <string_view>

namespace fellgrove {

class BytePairs {
 public:
  explicit BytePairs(std::string_view text);

  // False when `text` of the constructor cannot contain the text of `needle`; true when it may.
  // A needle of fewer than two bytes has no pairs and may be in any text.
  bool may_contain(const BytePairs& needle) const;

 private:
  std::array<std::uint64_t, 32> bits_{};
};

}  // namespace fellgrove
