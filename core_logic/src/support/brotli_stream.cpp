/*
 * Encodes with a single call into a buffer of worst-case size, and decodes by streaming through a
 * fixed block, since the decoded length is not known beforehand.
 */
#include "support/brotli_stream.hpp"

#include <brotli/decode.h>
#include <brotli/encode.h>

#include <cstdint>
#include <memory>

namespace fellgrove {

std::optional<std::string> brotli_encode(std::string_view data, int quality) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 1024, '\0');
  // Passed by pointer: the buffer's capacity going in, the stream's real length coming out, to
  // which the string is then cut.
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, 22, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

std::optional<std::string> brotli_decode(std::string_view stream) {
  // The deleter frees the decoder on every return path below.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::string out;
  out.reserve(stream.size());
  constexpr std::size_t kBlock = 4096;
  std::uint8_t block[kBlock];
  std::size_t available_in = stream.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
  for (;;) {
    // The output block starts afresh each round while next_in and available_in carry on; 10,000
    // decoded bytes can arrive as 4,096, 4,096 and 1,808.
    std::size_t available_out = kBlock;
    std::uint8_t* next_out = block;
    const BrotliDecoderResult r =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // Appended before the result is looked at, because the call that reports success can also
    // deliver the last bytes.
    out.append(reinterpret_cast<const char*>(block), kBlock - available_out);
    if (r == BROTLI_DECODER_RESULT_SUCCESS) return available_in == 0 ? std::optional(std::move(out)) : std::nullopt;
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::nullopt;  // an error, or a stream that ends too early
  }
}

}  // namespace fellgrove
