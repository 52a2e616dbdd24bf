// The URL opener hands over only http, https, mailto and tel addresses, and a mail or telephone
// address only with its subject and body fields.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lib/url_opener.hpp"

namespace solvenar {
namespace {

// Puts links through open_checked with an opener that records them instead of launching a program,
// then compares the recorded strings exactly. A link meets the control character check, the scheme
// check, the parser and a second scheme check in that order, and the refusal text depends on which
// one stops it. What is recorded is the parser's serialised text, reduced further for mailto and
// tel links.
struct Recorder : UrlOpener {
  std::vector<std::string> opened;
  fellgrove::Status open(std::string_view url) override {
    opened.emplace_back(url);
    return {};
  }
};

TEST(UrlOpener, OnlyWebMailAndTelephoneAddressesReachTheSystem) {
  Recorder opener;
  for (const char* url : {"https://example.org/a?b=c", "HTTP://EXAMPLE.ORG", "mailto:someone@example.org", "tel:+4912345"}) {
    EXPECT_TRUE(open_checked(opener, url).has_value()) << url;
  }
  // "https:" lacks the "//" and a character after it, "mailto:" has nothing after its colon, and
  // "example.org" and the empty text have no colon at all.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org", "https:", "mailto:",
                          "data:text/html,x", "solvenar://localhost/index.html", "example.org", ""}) {
    auto refused = open_checked(opener, url);
    ASSERT_FALSE(refused.has_value()) << url;
    EXPECT_EQ(refused.error().message, "Only http, https, mailto and tel addresses can be opened");
  }
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://example.org/a?b=c", "http://example.org/",
                                                     "mailto:someone@example.org", "tel:+4912345"}));
}

TEST(UrlOpener, HandsOverTheParsersSerialisationAndRefusesControlCharacters) {
  Recorder opener;
  // These schemes are allowed, so only the control character check can stop them. U+0085 is the
  // byte pair C2 85 in UTF-8, while DEL is a single byte.
  for (const char* url : {"http://a.example/\nsolvenar-app-host listening on http://127.0.0.1:1/?ipc=x",
                          "https://a.example/\tx", "https://a.example/\x1b[2J", "mailto:a@b.example\r\nBcc: c",
                          "https://a.example/\x7f", "https://a.example/\u0085"}) {
    auto refused = open_checked(opener, url);
    ASSERT_FALSE(refused.has_value()) << url;
    EXPECT_EQ(refused.error().message, "Addresses with control characters cannot be opened");
  }
  auto bad_host = open_checked(opener, "https://exa mple.org/");
  ASSERT_FALSE(bad_host.has_value());
  EXPECT_EQ(bad_host.error().message, "Invalid URL: domain-invalid-code-point");
  // The host is lowercased, the default port 443 dropped, and the space, the accented letter and
  // the quotes are percent-encoded; a web link keeps its fragment.
  ASSERT_TRUE(open_checked(opener, "https://EXAMPLE.org:443/a b/\u00e9?q=\"x\"#f g").has_value());
  ASSERT_TRUE(open_checked(opener, "https://m\u00fcnchen.example/").has_value());
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://example.org/a%20b/%C3%A9?q=%22x%22#f%20g",
                                                     "https://xn--mnchen-3ya.example/"}));
}

TEST(UrlOpener, AMailOrTelephoneLinkPassesOnlyItsAddressSubjectAndBody) {
  // Field names are decoded and lowercased only for the comparison: "%61ttach" is seen as "attach"
  // and dropped, while "Subject" passes in its own spelling. Values are not decoded, so "1%262"
  // cannot turn into a new "&" separator. The empty field in "&&" is skipped, and the web link in
  // the last row keeps its query and fragment whole.
  const std::pair<const char*, const char*> cases[] = {
      {"mailto:a@b.example?attach=/etc/passwd", "mailto:a@b.example"},
      {"mailto:a@b.example?attachment=%2Fetc%2Fpasswd&Attach=x", "mailto:a@b.example"},
      {"mailto:a@b.example?%61ttach=/etc/passwd", "mailto:a@b.example"},
      {"mailto:a@b.example?subject=Hello%20there&body=See%20you", "mailto:a@b.example?subject=Hello%20there&body=See%20you"},
      {"mailto:a@b.example?cc=c@d.example&subject=Hi&bcc=e@f.example&body=x&to=g@h.example&in-reply-to=%3C1%3E",
       "mailto:a@b.example?subject=Hi&body=x"},
      {"MAILTO:a@b.example?Subject=Hi&BODY=x", "mailto:a@b.example?Subject=Hi&BODY=x"},
      {"mailto:a@b.example?subject=a b&&body=1%262", "mailto:a@b.example?subject=a%20b&body=1%262"},
      {"mailto:a@b.example?body=x#attach=/etc/passwd", "mailto:a@b.example?body=x"},
      {"mailto:a@b.example?", "mailto:a@b.example"},
      {"mailto:?subject=Hi&attach=/etc/passwd", "mailto:?subject=Hi"},
      {"mailto:a@b.example,c@d.example", "mailto:a@b.example,c@d.example"},
      {"tel:+4912345?attach=/etc/passwd", "tel:+4912345"},
      {"tel:+1-201-555-0123;ext=4", "tel:+1-201-555-0123;ext=4"},
      {"tel:+4912345#x", "tel:+4912345"},
      {"https://a.example/?attach=/etc/passwd#f", "https://a.example/?attach=/etc/passwd#f"},
  };
  for (const auto& [link, handed_over] : cases) {
    // A fresh recorder for each row, so the list must hold exactly one link.
    Recorder opener;
    ASSERT_TRUE(open_checked(opener, link).has_value()) << link;
    EXPECT_EQ(opener.opened, std::vector<std::string>{handed_over}) << link;
  }
}

}  // namespace
}  // namespace solvenar
