/*
 * Looks up an embedded file by hashing its path to one slot, then decompresses that slot's stream
 * on request. A separate function derives the MIME type from the path text alone, without
 * consulting the table.
 */
#include "assets/embedded_asset_table.hpp"

#include "assets/siphash13.hpp"

namespace solvenar {

const EmbeddedAsset* EmbeddedAssetTable::find(std::string_view path) const {
  // Both sizes are used as divisors below, so an empty table has to leave here.
  if (displacements.empty() || entries.empty()) return nullptr;
  const TableHashes h = table_hashes(hash_key, path);
  const auto& [d1, d2] = displacements[h.g % displacements.size()];
  const std::uint32_t slot = table_slot(h, d1, d2, static_cast<std::uint32_t>(entries.size()));
  const EmbeddedAsset& entry = entries[slot];
  // An unknown path also hashes to some slot, which holds another file's entry; only this
  // comparison turns it away.
  if (entry.path.size() != path.size() || entry.path != path) return nullptr;
  return &entry;
}

std::optional<std::string> EmbeddedAssetTable::get(std::string_view path) const {
  const EmbeddedAsset* entry = find(path);
  if (entry == nullptr) return std::nullopt;
  return brotli_decode(entry->stored);
}

std::string_view mime_type_for(std::string_view path) {
  // Only the text after the last dot counts, and case matters: "/a.min.js" gives "js", while
  // "/A.PNG" matches no row and falls to the default.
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
