/*
 * Round-trips data through both functions and checks that decoding refuses a stream that is cut,
 * extended or not Brotli at all.
 */
#include "support/brotli_stream.hpp"

#include <gtest/gtest.h>

namespace fellgrove {
namespace {

TEST(BrotliStream, ATextComesBackWholeAtEveryQuality) {
  std::string text;
  // Each line has at least 13 bytes, so the text is at least 260,000 long and takes the decoder
  // through many 4,096-byte blocks.
  for (int i = 0; i < 20000; ++i) text += "section " + std::to_string(i % 97) + " \xc3\xa9\n";
  for (const std::string& data : {std::string(), std::string("x"), text}) {
    for (int quality : {0, 5, 11}) {
      const auto stream = brotli_encode(data, quality);
      ASSERT_TRUE(stream.has_value());
      EXPECT_EQ(brotli_decode(*stream), data) << "quality " << quality << ", " << data.size() << " bytes";
    }
  }
}

TEST(BrotliStream, ACutOrExtendedStreamDecodesToNothing) {
  const auto stream = brotli_encode(std::string(50000, 'a') + "end", 11);
  ASSERT_TRUE(stream.has_value());
  EXPECT_FALSE(brotli_decode(stream->substr(0, stream->size() - 1)).has_value());
  // The stream itself is complete here, but one input byte is left over, which also counts as
  // failure.
  EXPECT_FALSE(brotli_decode(*stream + "x").has_value());
  EXPECT_FALSE(brotli_decode("plain text").has_value());
}

}  // namespace
}  // namespace fellgrove
