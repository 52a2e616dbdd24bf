#pragma once
// The front end's files compiled into the program: each one brotli stream, found through a
// perfect-hash table keyed by path ("/index.html", "/assets/..."). The table is constant data
// chosen by the build for this file set; any number of threads may look up and decompress at
// once, each into its own buffer.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "support/brotli_stream.hpp"

namespace solvenar {

struct EmbeddedAsset {
  std::string_view path;
  std::string_view stored;  // the brotli stream
};

struct EmbeddedAssetTable {
  std::uint64_t hash_key = 0;
  std::span<const std::pair<std::uint32_t, std::uint32_t>> displacements;
  std::span<const EmbeddedAsset> entries;  // by slot
  std::span<const std::string_view> script_hashes;  // "'sha256-<base64>'" per script, by slot

  // The slot's entry when its path equals `path` byte for byte; no second probe, no allocation.
  const EmbeddedAsset* find(std::string_view path) const;

  // The decompressed file, or nothing when the path is unknown or its stream does not decode.
  std::optional<std::string> get(std::string_view path) const;
};

// The table the build generated from the front end's build output (or the built-in placeholder
// page when there was none).
const EmbeddedAssetTable& embedded_front_end();

// Decodes one brotli stream; nothing on any decoding error.
using fellgrove::brotli_decode;

// The MIME type served for a path, by its extension.
std::string_view mime_type_for(std::string_view path);

}  // namespace solvenar
