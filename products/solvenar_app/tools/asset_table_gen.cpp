// Build step: compresses the front end's files with brotli and writes the perfect-hash table
// that finds them by path.
//
//   asset_table_gen OUT_DIR BASE_DIR FILE...
//
// writes OUT_DIR/asset_table.cpp (the table), OUT_DIR/asset_table.S (the streams, assembled
// into read-only data) and OUT_DIR/slot_<n>.br; each file is rewritten only when its content
// changes. The hash key and displacements are searched for
// this file set: one displacement pair per five entries (one more for a remainder), each bucket
// placed largest first; keys are drawn from a fixed sequence, so a file set always gets the same
// table.

#include <openssl/sha.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "assets/siphash13.hpp"
#include "support/brotli_stream.hpp"

namespace fs = std::filesystem;
using solvenar::table_hashes;
using solvenar::table_slot;
using solvenar::TableHashes;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool is_text(const std::string& path) {
  for (const char* ext : {".html", ".js", ".mjs", ".css", ".json", ".svg", ".txt", ".map"}) {
    const std::string e(ext);
    if (path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0) return true;
  }
  return false;
}

std::string compress(const std::string& data, int quality) {
  auto out = fellgrove::brotli_encode(data, quality);
  if (!out) {
    std::fprintf(stderr, "asset_table_gen: brotli failed\n");
    std::exit(1);
  }
  return std::move(*out);
}

std::string base64(const unsigned char* p, std::size_t n) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < n; i += 3) {
    std::uint32_t v = p[i] << 16;
    if (i + 1 < n) v |= p[i + 1] << 8;
    if (i + 2 < n) v |= p[i + 2];
    out += a[(v >> 18) & 63];
    out += a[(v >> 12) & 63];
    out += i + 1 < n ? a[(v >> 6) & 63] : '=';
    out += i + 2 < n ? a[v & 63] : '=';
  }
  return out;
}

std::string cpp_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

struct Placement {
  std::uint64_t key;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> displacements;
  std::vector<std::size_t> slot_of;  // per key
};

std::optional<Placement> try_key(std::uint64_t key, const std::vector<std::string>& paths) {
  const auto n = static_cast<std::uint32_t>(paths.size());
  const std::size_t buckets = (paths.size() + 4) / 5;
  std::vector<TableHashes> hashes;
  for (const auto& p : paths) hashes.push_back(table_hashes(key, p));
  std::vector<std::vector<std::size_t>> members(buckets);
  for (std::size_t i = 0; i < paths.size(); ++i) members[hashes[i].g % buckets].push_back(i);
  std::vector<std::size_t> order(buckets);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return members[a].size() > members[b].size(); });

  Placement placed{key, std::vector<std::pair<std::uint32_t, std::uint32_t>>(buckets, {0, 0}),
                   std::vector<std::size_t>(paths.size())};
  std::vector<bool> taken(n, false);
  for (std::size_t b : order) {
    bool done = false;
    for (std::uint32_t d1 = 0; d1 < n && !done; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !done; ++d2) {
        std::vector<std::uint32_t> slots;
        bool ok = true;
        for (std::size_t k : members[b]) {
          const std::uint32_t s = table_slot(hashes[k], d1, d2, n);
          if (taken[s] || std::find(slots.begin(), slots.end(), s) != slots.end()) {
            ok = false;
            break;
          }
          slots.push_back(s);
        }
        if (!ok) continue;
        for (std::size_t j = 0; j < members[b].size(); ++j) {
          taken[slots[j]] = true;
          placed.slot_of[members[b][j]] = slots[j];
        }
        placed.displacements[b] = {d1, d2};
        done = true;
      }
    }
    if (!done) return std::nullopt;
  }
  return placed;
}

void write_if_changed(const fs::path& p, const std::string& content) {
  if (fs::exists(p) && read_file(p) == content) return;
  std::ofstream(p, std::ios::binary) << content;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: asset_table_gen OUT_DIR BASE_DIR FILE...\n");
    return 2;
  }
  const fs::path out_dir = argv[1];
  const fs::path base = fs::absolute(argv[2]);
  fs::create_directories(out_dir);

  std::vector<std::string> paths;
  std::vector<fs::path> files;
  for (int i = 3; i < argc; ++i) {
    const fs::path f = fs::absolute(argv[i]);
    paths.push_back("/" + fs::relative(f, base).generic_string());
    files.push_back(f);
  }

  std::optional<Placement> placed;
  std::uint64_t seed = 0x5EED5017E9A9A5E7ULL;
  for (int attempt = 0; attempt < 100000 && !placed; ++attempt) {
    // splitmix64: a fixed sequence of candidate keys.
    seed += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = seed;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    placed = try_key(z ^ (z >> 31), paths);
  }
  if (!placed) {
    std::fprintf(stderr, "asset_table_gen: no perfect hash found\n");
    return 1;
  }

  const std::size_t n = paths.size();
  std::vector<std::size_t> by_slot(n);
  for (std::size_t i = 0; i < n; ++i) by_slot[placed->slot_of[i]] = i;

  std::ostringstream asm_out, cpp;
  asm_out << "\t.section .rodata\n";
  std::vector<std::string> script_hashes;
  cpp << "// Generated by asset_table_gen; do not edit.\n#include \"assets/embedded_asset_table.hpp\"\n\n";
  for (std::size_t s = 0; s < n; ++s) {
    const std::size_t i = by_slot[s];
    const std::string data = read_file(files[i]);
    const std::string stored = compress(data, is_text(paths[i]) ? 11 : 5);
    const fs::path br = out_dir / ("slot_" + std::to_string(s) + ".br");
    write_if_changed(br, stored);
    // The assembler reads the stream through .incbin, which the build cannot see: naming the
    // stream's digest here makes new content change this file, so its object is built again.
    unsigned char stored_digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(stored.data()), stored.size(), stored_digest);
    asm_out << "\t# " << base64(stored_digest, sizeof stored_digest) << "\n";
    asm_out << "\t.balign 16\n\t.global solvenar_asset_" << s << "\nsolvenar_asset_" << s << ":\n\t.incbin \""
            << fs::absolute(br).string() << "\"\n\t.global solvenar_asset_" << s << "_end\nsolvenar_asset_" << s
            << "_end:\n\t.byte 0\n";
    cpp << "extern \"C\" const char solvenar_asset_" << s << "[];\nextern \"C\" const char solvenar_asset_" << s
        << "_end[];\n";
    const std::string& p = paths[i];
    if (p.size() > 3 && (p.ends_with(".js") || p.ends_with(".mjs"))) {
      unsigned char digest[SHA256_DIGEST_LENGTH];
      SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
      script_hashes.push_back("'sha256-" + base64(digest, sizeof digest) + "'");
    }
  }
  asm_out << "\t.section .note.GNU-stack,\"\",@progbits\n";

  cpp << "\nnamespace solvenar {\nnamespace {\n\nconstexpr std::pair<std::uint32_t, std::uint32_t> kDisplacements[] = {";
  for (const auto& [d1, d2] : placed->displacements) cpp << "{" << d1 << "u, " << d2 << "u}, ";
  cpp << "};\n\nconst EmbeddedAsset kEntries[] = {\n";
  for (std::size_t s = 0; s < n; ++s) {
    cpp << "    {" << cpp_string(paths[by_slot[s]]) << ", std::string_view(solvenar_asset_" << s
        << ", static_cast<std::size_t>(solvenar_asset_" << s << "_end - solvenar_asset_" << s << "))},\n";
  }
  cpp << "};\n\nconstexpr std::string_view kScriptHashes[] = {";
  for (const auto& h : script_hashes) cpp << cpp_string(h) << ", ";
  if (script_hashes.empty()) cpp << "\"\"";
  cpp << "};\n\n}  // namespace\n\nconst EmbeddedAssetTable& embedded_front_end() {\n"
      << "  static const EmbeddedAssetTable table{0x" << std::hex << placed->key << std::dec
      << "ULL, kDisplacements, kEntries, std::span<const std::string_view>(kScriptHashes, " << script_hashes.size()
      << ")};\n  return table;\n}\n\n}  // namespace solvenar\n";

  write_if_changed(out_dir / "asset_table.S", asm_out.str());
  write_if_changed(out_dir / "asset_table.cpp", cpp.str());
  return 0;
}
