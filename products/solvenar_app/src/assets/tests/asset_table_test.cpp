// The embedded file table: every built file comes back byte for byte, only exact paths are found,
// a damaged stream gives nothing, and the script hashes are the scripts' SHA-256 digests.

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "assets/content_security_policy.hpp"
#include "assets/embedded_asset_table.hpp"
#include "assets/siphash13.hpp"
#include "support/encoding.hpp"

namespace solvenar {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings unconverted, which a byte comparison needs. A file that cannot be
// opened reads as an empty string.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Walks the build directory and asks the table for each regular file under "/" plus its relative
// path, written with forward slashes on every platform.
TEST(AssetTable, EveryBuiltFileRoundTripsByteForByte) {
  const fs::path base = SOLVENAR_ASSET_BASE;
  const auto& table = embedded_front_end();
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(base)) {
    if (!entry.is_regular_file()) continue;
    // GCC 12 takes the standard library's inlined copy in "literal" + string for an overlapping
    // one (a false -Wrestrict of that compiler).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
    const std::string path = "/" + fs::relative(entry.path(), base).generic_string();
#pragma GCC diagnostic pop
    SCOPED_TRACE(path);
    auto got = table.get(path);
    // Ends the test here when the path is missing, because the next line dereferences the result.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, read_file(entry.path()));
    ++files;
  }
  // The loop sees only files on disk; the count also catches a table entry that has no file there.
  EXPECT_EQ(files, table.entries.size());
  EXPECT_TRUE(table.get("/index.html").has_value());
}

TEST(AssetTable, EachPathSitsInItsOwnSlotWithOnePairPerFiveEntries) {
  const auto& table = embedded_front_end();
  // Five entries share a pair, rounded up: 10 entries need (10 + 4) / 5 = 2 pairs, 11 entries need
  // 3.
  EXPECT_EQ(table.displacements.size(), (table.entries.size() + 4) / 5);
  std::set<std::string_view> seen;
  for (std::size_t slot = 0; slot < table.entries.size(); ++slot) {
    const auto& e = table.entries[slot];
    // Comparing addresses shows that the path hashes back to this very slot, not merely to an
    // entry with equal content.
    EXPECT_EQ(table.find(e.path), &e) << e.path;
    seen.insert(e.path);
  }
  EXPECT_EQ(seen.size(), table.entries.size());
}

TEST(AssetTable, OnlyExactPathsAreFound) {
  const auto& table = embedded_front_end();
  // Near misses of a real path: no leading slash, other case, a cut or extended name, bare
  // directories and an unresolved "..". The lookup does no normalizing, so each must fail.
  for (const char* path : {"index.html", "/Index.html", "/index.htm", "/index.html ", "/", "", "/assets/",
                           "/../index.html", "/index.html/"}) {
    EXPECT_FALSE(table.get(path).has_value()) << '"' << path << '"';
  }
  // A path that differs in one byte, whatever slot it hashes to.
  for (const auto& e : table.entries) {
    std::string changed(e.path);
    // Flipping this bit turns the final 'l' (0x6c) of "/index.html" into 'L' (0x4c). The length
    // stays the same, so the byte comparison has to reject the path.
    changed.back() ^= 0x20;
    EXPECT_EQ(table.find(changed), nullptr) << changed;
  }
  // A default table has empty spans, which exercises the early return ahead of the modulo
  // operations.
  EmbeddedAssetTable empty;
  EXPECT_FALSE(empty.get("/index.html").has_value());
}

TEST(AssetTable, ADamagedStreamGivesNothing) {
  const auto& table = embedded_front_end();
  const EmbeddedAsset* page = table.find("/index.html");
  ASSERT_NE(page, nullptr);
  // The intact stream must decode first; otherwise the failures below would say nothing about the
  // damage.
  ASSERT_TRUE(brotli_decode(page->stored).has_value());
  EXPECT_FALSE(brotli_decode(page->stored.substr(0, page->stored.size() / 2)).has_value());
  // Bytes after a complete stream count as an error too, not only a stream that is cut short.
  EXPECT_FALSE(brotli_decode(std::string(page->stored) + "trailing").has_value());
  EXPECT_FALSE(brotli_decode("not brotli at all").has_value());
}

// Recomputes the digests from the decompressed scripts while walking the entries by slot. The
// lists are compared whole, so a missing, extra or misplaced hash fails.
TEST(AssetTable, ScriptHashesAreTheDigestsOfTheScriptsInSlotOrder) {
  const auto& table = embedded_front_end();
  std::vector<std::string> expected;
  for (const auto& e : table.entries) {
    if (!e.path.ends_with(".js")) continue;
    const std::string bytes = *table.get(e.path);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    // The single quotes belong to the expected text, because the policy builder inserts the hashes
    // unchanged.
    expected.push_back("'sha256-" + fellgrove::encoding::base64_encode(std::string_view(reinterpret_cast<char*>(digest), sizeof digest)) + "'");
  }
  EXPECT_EQ(std::vector<std::string>(table.script_hashes.begin(), table.script_hashes.end()), expected);
}

TEST(SipHash13, OutputDependsOnKeyAndEveryByte) {
  const Hash128 a = siphash13_128(0, 1, "/index.html");
  EXPECT_EQ(a.h1, siphash13_128(0, 1, "/index.html").h1);
  EXPECT_NE(a.h1, siphash13_128(0, 2, "/index.html").h1);
  EXPECT_NE(a.h2, siphash13_128(0, 1, "/index.htmm").h2);
  // The explicit length 1 is needed, since a view made from the literal alone would end at the
  // zero byte. The two inputs differ only in the length stored in the last block.
  EXPECT_NE(siphash13_128(0, 1, "").h1, siphash13_128(0, 1, std::string_view("\0", 1)).h1);
}

TEST(MimeTypes, ByExtension) {
  EXPECT_EQ(mime_type_for("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(mime_type_for("/assets/index-x.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(mime_type_for("/assets/a.webp"), "image/webp");
  // Without a dot the extension is empty, which matches no row and gives the fallback type.
  EXPECT_EQ(mime_type_for("/assets/noext"), "application/octet-stream");
}

}  // namespace
}  // namespace solvenar

namespace solvenar {
namespace {

TEST(ContentSecurityPolicy, AllowsOnlyTheProgramsOwnScriptsAndNamesTheWindowsOriginBesideSelf) {
  const std::string_view hashes[] = {"'sha256-abc='"};
  const std::string plain = content_security_policy(hashes);
  EXPECT_TRUE(plain.starts_with("default-src 'self'; script-src 'self' 'sha256-abc='; ")) << plain;
  // The semicolon after connect-src 'self' makes sure that no further source follows it.
  for (const char* part : {"object-src 'none'", "base-uri 'none'", "frame-ancestors 'none'", "connect-src 'self';",
                           "frame-src https://www.youtube.com"}) {
    EXPECT_NE(plain.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(plain.find("unsafe-eval"), std::string::npos);
  const std::string window = content_security_policy(hashes, "solvenar://localhost");
  // The origin is expected between 'self' and the script hash, because it is inserted directly
  // behind each 'self'.
  EXPECT_TRUE(window.starts_with("default-src 'self' solvenar://localhost; script-src 'self' solvenar://localhost "
                                 "'sha256-abc='; ")) << window;
  EXPECT_NE(window.find("connect-src 'self' solvenar://localhost;"), std::string::npos);
}

}  // namespace
}  // namespace solvenar
