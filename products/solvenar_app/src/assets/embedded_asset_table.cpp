#include "assets/embedded_asset_table.hpp"

#include <brotli/decode.h>

#include <memory>

#include "assets/siphash13.hpp"

namespace solvenar {

const EmbeddedAsset* EmbeddedAssetTable::find(std::string_view path) const {
  if (displacements.empty() || entries.empty()) return nullptr;
  const TableHashes h = table_hashes(hash_key, path);
  const auto& [d1, d2] = displacements[h.g % displacements.size()];
  const std::uint32_t slot = table_slot(h, d1, d2, static_cast<std::uint32_t>(entries.size()));
  const EmbeddedAsset& entry = entries[slot];
  if (entry.path.size() != path.size() || entry.path != path) return nullptr;
  return &entry;
}

std::optional<std::string> EmbeddedAssetTable::get(std::string_view path) const {
  const EmbeddedAsset* entry = find(path);
  if (entry == nullptr) return std::nullopt;
  return brotli_decode(entry->stored);
}

std::optional<std::string> brotli_decode(std::string_view stream) {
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
    std::size_t available_out = kBlock;
    std::uint8_t* next_out = block;
    const BrotliDecoderResult r =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(block), kBlock - available_out);
    if (r == BROTLI_DECODER_RESULT_SUCCESS) return available_in == 0 ? std::optional(std::move(out)) : std::nullopt;
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    return std::nullopt;  // an error, or a stream that ends too early
  }
}

std::string_view mime_type_for(std::string_view path) {
  auto dot = path.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  struct Kind {
    std::string_view ext, mime;
  };
  static constexpr Kind kinds[] = {
      {"html", "text/html; charset=utf-8"}, {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"}, {"css", "text/css; charset=utf-8"},
      {"json", "application/json"}, {"svg", "image/svg+xml"}, {"png", "image/png"},
      {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"webp", "image/webp"}, {"gif", "image/gif"},
      {"ico", "image/x-icon"}, {"woff", "font/woff"}, {"woff2", "font/woff2"}, {"ttf", "font/ttf"},
      {"mp3", "audio/mpeg"}, {"wav", "audio/wav"}, {"webm", "video/webm"}, {"mp4", "video/mp4"},
      {"txt", "text/plain; charset=utf-8"}, {"wasm", "application/wasm"},
  };
  for (const auto& k : kinds) {
    if (k.ext == ext) return k.mime;
  }
  return "application/octet-stream";
}

}  // namespace solvenar
