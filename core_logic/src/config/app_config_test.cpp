#include "config/app_config.hpp"

#include <gtest/gtest.h>

namespace fellgrove {
namespace {

AppConfig config_of(std::string_view text) {
  auto ini = parse_ini(text);
  EXPECT_TRUE(ini);
  return ini ? app_config_from(*ini) : AppConfig{};
}

TEST(AppConfig, CompiledDefaults) {
  const AppConfig config;
  EXPECT_EQ(config.pin_reminder_key.size(), 29u);
  for (char c : config.pin_reminder_key) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
  EXPECT_EQ(config.reader_account_email, "reader@veyrith.local");
  EXPECT_EQ(config.reader_account_pin, "2468");
  EXPECT_NE(config.reader_password_template.find("{}"), std::string::npos);
  EXPECT_EQ(config.ai_endpoint_url, "https://api.openai.com/v1/chat/completions");
}

TEST(AppConfig, TheReaderPinComesFromTheReaderSection) {
  EXPECT_EQ(config_of("[Reader]\nPIN = 1357\n").reader_account_pin, "1357");
  EXPECT_EQ(config_of("[Reader]\nPIN = \" 12a4 \"\n").reader_account_pin, " 12a4 ");  // checked where it is used
  EXPECT_EQ(config_of("[reader]\nPIN = 1357\n[Reader]\npin = 1357\n"), AppConfig{});
  EXPECT_EQ(config_of("[Window]\nStart Fullscreen = true\n"), AppConfig{});
}

}  // namespace
}  // namespace fellgrove
