#include "config/app_config.hpp"

#include <gtest/gtest.h>

namespace fellgrove {
namespace {

Result<AppConfig> app_config_of(std::string_view text) {
  auto ini = parse_ini(text);
  EXPECT_TRUE(ini);
  return ini ? app_config_from(*ini) : AppConfig{};
}

AppConfig accepted(std::string_view text) {
  auto config = app_config_of(text);
  EXPECT_TRUE(config) << text << "\n" << (config ? "" : fmt_core_error(config.error()));
  return config ? *config : AppConfig{};
}

TEST(AppConfig, CompiledDefaults) {
  const AppConfig config;
  EXPECT_EQ(config.pin_reminder_key.size(), 29u);
  for (char c : config.pin_reminder_key) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  EXPECT_EQ(config.reader_account_email, "reader@veyrith.local");
  EXPECT_EQ(config.reader_account_pin, "2468");
  EXPECT_NE(config.reader_password_template.find("{}"), std::string::npos);
  EXPECT_EQ(config.ai_endpoint_url, "https://api.openai.com/v1/chat/completions");
  EXPECT_EQ(config.partner_site_address, "https://www.orlendel.example");
  EXPECT_EQ(config.partner_domain, "orlendel.example");
  EXPECT_FALSE(config.partner_ca_file.has_value());
}

TEST(AppConfig, TheReaderPinComesFromTheReaderSection) {
  EXPECT_EQ(accepted("[Reader]\nPIN = 1357\n").reader_account_pin, "1357");
  EXPECT_EQ(accepted("[Reader]\nPIN = \" 1357 \"\n").reader_account_pin, " 1357 ");  // trimmed where it is used
  EXPECT_EQ(accepted("[reader]\nPIN = 1357\n[Reader]\npin = 1357\n"), AppConfig{});
  EXPECT_EQ(accepted("[Window]\nStart Fullscreen = true\n"), AppConfig{});
}

TEST(AppConfig, APinOutsideTheRuleRefusesTheConfiguration) {
  for (const char* pin : {"24a8", "12345", "246", "", "\"  \"", "\xEF\xBC\x92\xEF\xBC\x94\xEF\xBC\x96\xEF\xBC\x98"}) {
    auto config = app_config_of(fmt::format("[Reader]\nPIN = {}\n", pin));
    ASSERT_FALSE(config) << pin;
    EXPECT_EQ(fmt_core_error(config.error()),
              "Validation error: Invalid [Reader] PIN in app.ini: Veyrith PIN must contain four digits")
        << pin;
  }
}

TEST(AppConfig, ThePartnerSiteComesFromThePartnerSection) {
  struct Case {
    std::string_view configured;
    std::string_view address;
    std::string_view domain;
  };
  const Case cases[] = {
      {"https://www.partner.example", "https://www.partner.example", "partner.example"},
      {"https://WWW.Partner.Example/", "https://www.partner.example", "partner.example"},
      {"https://partner.example:8443/site/", "https://partner.example:8443/site", "partner.example"},
      {"http://127.0.0.1:39001", "http://127.0.0.1:39001", "127.0.0.1"},
      {"http://localhost:8080/", "http://localhost:8080", "localhost"},
      {"http://[::1]:8080", "http://[::1]:8080", "[::1]"},
  };
  for (const Case& c : cases) {
    const AppConfig config = accepted(fmt::format("[Partner]\nSite Address = {}\n", c.configured));
    EXPECT_EQ(config.partner_site_address, c.address) << c.configured;
    EXPECT_EQ(config.partner_domain, c.domain) << c.configured;
  }
  const AppConfig with_ca = accepted("[Partner]\nCA File = /tmp/test-ca.pem\n");
  EXPECT_EQ(with_ca.partner_ca_file, std::filesystem::path("/tmp/test-ca.pem"));
  EXPECT_EQ(with_ca.partner_site_address, kDefaultPartnerSiteAddress);
  EXPECT_EQ(accepted("[Partner]\nSite Address =\nCA File = \n"), AppConfig{});  // empty counts as absent
}

TEST(AppConfig, APartnerSiteAddressOutsideTheRulesRefusesTheConfiguration) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"http://www.partner.example", "the address must use https (plain http only for a loopback host)"},
      {"http://10.0.0.5", "the address must use https (plain http only for a loopback host)"},
      {"http://localhost.partner.example", "the address must use https (plain http only for a loopback host)"},
      {"ftp://partner.example", "the address must use https (plain http only for a loopback host)"},
      {"partner.example", "Invalid URL: missing-scheme-non-relative-URL"},
      {"https://admin:hunter2@partner.example", "the address must not carry a user name or password"},
      {"https://partner.example/?x=1", "the address must not carry a query or fragment"},
      {"https://partner.example/#top", "the address must not carry a query or fragment"},
  };
  for (const auto& [configured, why] : cases) {
    auto config = app_config_of(fmt::format("[Reader]\nPIN = 1357\n[Partner]\nSite Address = {}\n", configured));
    ASSERT_FALSE(config) << configured;
    EXPECT_EQ(fmt_core_error(config.error()), fmt::format("Validation error: Invalid [Partner] Site Address in app.ini: {}", why));
    EXPECT_EQ(fmt_core_error(config.error()).find("hunter2"), std::string::npos);
  }
}

}  // namespace
}  // namespace fellgrove
