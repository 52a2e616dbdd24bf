// The URL opener hands over only http, https, mailto and tel addresses.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/url_opener.hpp"

namespace solvenar {
namespace {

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
  ASSERT_TRUE(open_checked(opener, "https://EXAMPLE.org:443/a b/\u00e9?q=\"x\"#f g").has_value());
  ASSERT_TRUE(open_checked(opener, "https://m\u00fcnchen.example/").has_value());
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://example.org/a%20b/%C3%A9?q=%22x%22#f%20g",
                                                     "https://xn--mnchen-3ya.example/"}));
}

}  // namespace
}  // namespace solvenar
