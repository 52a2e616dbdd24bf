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
  EXPECT_EQ(opener.opened.size(), 4u);
}

}  // namespace
}  // namespace solvenar
