#pragma once
// Small whole images for the tests of what stores or shows images: each ends as its format
// says it ends, so a reader that checks for a file cut short takes it for whole.

#include <cstddef>
#include <string>

#include "support/encoding.hpp"

namespace fellgrove::testing {

// A 16 x 16 sage-green square.
inline std::string whole_png() {
  static const auto bytes = encoding::hex_decode(
      "89504e470d0a1a0a0000000d494844520000001000000010080200000090916836000000164944415478da63c8ee2f24"
      "09318c6a18d5307c350000f5956b10ea8590c70000000049454e44ae426082");
  return std::string(bytes->begin(), bytes->end());
}

// The same image padded with a private chunk to exactly `size` bytes (at least 91).
inline std::string whole_png_of_size(std::size_t size) {
  std::string png = whole_png();
  const std::size_t iend = png.size() - 12;
  const std::size_t data = size - png.size() - 12;
  std::string chunk{static_cast<char>(data >> 24), static_cast<char>(data >> 16), static_cast<char>(data >> 8),
                    static_cast<char>(data)};
  chunk += "prVt" + std::string(data, 'x') + std::string(4, '\0');
  return png.insert(iend, chunk);
}

}  // namespace fellgrove::testing
