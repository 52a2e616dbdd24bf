/*
 * Checks the URL parser, the origin comparison, query building and the percent encoders. Whole-URL
 * behaviour comes from a JSON table whose rows hold an input, an optional base and either a
 * failure flag or the expected parts; the other tests use literals. The table is opened at run
 * time under SOLVENAR_SOURCE_DIR, so running them needs the source tree.
 */
#include "support/url/url.hpp"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/url/percent_encoding.hpp"

namespace fellgrove::url {
namespace {

// A missing file does not stop the reading; the text then stays empty and json::parse throws,
// which gtest reports as a failure.
nlohmann::json load_cases() {
  std::ifstream file(std::string(SOLVENAR_SOURCE_DIR) +
                     "/core_logic/src/support/url/testdata/url_cases.json");
  std::stringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(text.str());
}

// Every row of the table was produced by a browser-grade URL implementation; each part must match.
TEST(UrlParsing, MatchesTheReferenceTable) {
  auto cases = load_cases();
  // Guards against an emptied or cut-down table, with which the loop below would pass while
  // checking little.
  ASSERT_GT(cases.size(), 200u);
  for (const auto& row : cases) {
    std::string input = row["input"];
    std::string label = input + (row["base"].is_null() ? "" : " against " + std::string(row["base"]));
    SCOPED_TRACE(label);
    auto url = row["base"].is_null() ? Url::parse(input) : Url::parse(input, std::string(row["base"]));
    if (row["failure"]) {
      EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
      continue;
    }
    // ASSERT leaves the whole test, so rows after a failed parse are not checked, while a failed
    // EXPECT lets the other parts and rows go on.
    ASSERT_TRUE(url.has_value()) << url.error().message;
    EXPECT_EQ(url->href(), row["href"]);
    EXPECT_EQ(url->origin(), row["origin"]);
    EXPECT_EQ(url->protocol(), row["protocol"]);
    EXPECT_EQ(url->username(), row["username"]);
    EXPECT_EQ(url->password(), row["password"]);
    EXPECT_EQ(url->host(), row["host"]);
    EXPECT_EQ(url->hostname(), row["hostname"]);
    EXPECT_EQ(url->port() ? std::to_string(*url->port()) : std::string(), row["port"]);
    EXPECT_EQ(url->pathname(), row["pathname"]);
    EXPECT_EQ(url->search(), row["search"]);
    EXPECT_EQ(url->hash(), row["hash"]);
    // A serialisation parses back to itself.
    auto again = Url::parse(url->href());
    ASSERT_TRUE(again.has_value()) << url->href();
    EXPECT_EQ(again->href(), url->href());
  }
}

// 99999 passes 65535 at its fifth digit. In "no scheme" the blank ends the scheme scan, and
// without a base there is nothing to resolve against.
TEST(UrlParsing, FailureNamesTheInputAndTheFault) {
  auto url = Url::parse("http://example.com:99999/");
  ASSERT_FALSE(url.has_value());
  EXPECT_EQ(url.error().kind, ErrorKind::Validation);
  EXPECT_EQ(url.error().message, "Invalid URL: port-out-of-range");
  EXPECT_EQ(Url::parse("no scheme").error().message, "Invalid URL: missing-scheme-non-relative-URL");
}

TEST(UrlOrigin, SameOriginComparesSchemeHostAndEffectivePort) {
  auto a = *Url::parse("https://Example.com/a");
  // Besides path and query, this pair differs only in the case of the host and the explicit 443,
  // both normalised by the parser.
  EXPECT_TRUE(a.same_origin(*Url::parse("https://example.com:443/b?c")));
  EXPECT_FALSE(a.same_origin(*Url::parse("http://example.com/a")));
  EXPECT_FALSE(a.same_origin(*Url::parse("https://www.example.com/a")));
  EXPECT_FALSE(a.same_origin(*Url::parse("https://example.com:8443/a")));
  auto opaque = *Url::parse("data:text/plain,x");
  EXPECT_FALSE(opaque.same_origin(opaque));
}

TEST(UrlQuery, AppendedPairsFollowTheQueryAlreadyWritten) {
  auto url = *Url::parse("https://example.com/feed?alt=json");
  // The "&" inside the value must come out as "%26", or it would split the pair in two.
  url.append_query(form_urlencode_pair("q", "a b&c"));
  EXPECT_EQ(url.href(), "https://example.com/feed?alt=json&q=a+b%26c");
  auto bare = *Url::parse("https://example.com/feed");
  bare.append_query(form_urlencode_pair("empty", ""));
  EXPECT_EQ(bare.href(), "https://example.com/feed?empty=");
}

TEST(FormUrlencoded, KeepsOnlyTheUnreservedBytes) {
  struct Case { std::string_view in, out; };
  for (auto [in, out] : {Case{"aZ09*-._", "aZ09*-._"}, Case{"a b", "a+b"}, Case{"~!'()", "%7E%21%27%28%29"},
                         Case{"é", "%C3%A9"}, Case{"+/?=&%", "%2B%2F%3F%3D%26%25"}}) {
    std::string encoded;
    append_form_urlencoded(encoded, in);
    EXPECT_EQ(encoded, out) << in;
  }
}

// Unlike the form serialiser, this set keeps "~", escapes "*" and writes a blank as "%20". "\xff"
// is not valid UTF-8 and still encodes, as percent_encode works on single bytes.
TEST(PercentEncoding, UnreservedSetKeepsOnlyLettersDigitsAndHyphenDotUnderscoreTilde) {
  struct Case { std::string_view in, out; };
  for (auto [in, out] : {Case{"aZ09-._~", "aZ09-._~"}, Case{"!'()*", "%21%27%28%29%2A"},
                         Case{"a b/c?d#e", "a%20b%2Fc%3Fd%23e"}, Case{"$%&+,;=:@", "%24%25%26%2B%2C%3B%3D%3A%40"},
                         Case{"[\\]^`{|}\"<>", "%5B%5C%5D%5E%60%7B%7C%7D%22%3C%3E"}, Case{"é", "%C3%A9"},
                         Case{"\x01\x7f\xff", "%01%7F%FF"}}) {
    EXPECT_EQ(percent_encode(in, EncodeSet::Unreserved), out) << in;
  }
}

TEST(PercentEncoding, ComponentSetEncodesEveryReservedByte) {
  EXPECT_EQ(percent_encode("a/b c?d#e&f+g", EncodeSet::Component), "a%2Fb%20c%3Fd%23e%26f%2Bg");
  // "%41" decodes to "A", while "%zz" is not hex and "%4" is one digit short, so both stay.
  EXPECT_EQ(percent_decode("%41%zz%4"), "A%zz%4");
}

}  // namespace
}  // namespace fellgrove::url
