// The user settings commands through the command road on the states the setup step registers:
// a real store, a local account made at low derivation costs and its signed-in session.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>

#include "commands/settings/user_settings_commands.hpp"
#include "lib/command_registry.hpp"
#include "lib/dispatcher.hpp"
#include "lib/session_gate.hpp"
#include "lib/tests/temp_folder.hpp"
#include "security/local_login.hpp"
#include "security/security_state.hpp"
#include "storage/storage_state.hpp"
#include "security/tests/account_fixture.hpp"
#include "services/settings_service/product_user_settings_state.hpp"

namespace solvenar {
namespace {

using fellgrove::LogLevel;

// Builds the states with the real setup step over a temporary folder, then creates an account,
// logs it in and places the session in the security state, in that order because each step needs
// the one before. Tests send the session's token with each command and look at both the reply and
// the log lines the command added. Each test gets its own folder, store and session, so a changed
// setting or a sign-out does not carry over to the next.
struct UserSettings : ::testing::Test {
  testing::TempFolder folder;
  std::shared_ptr<StateRegistry> states;
  std::shared_ptr<fellgrove::LogState> log;
  std::string token;

  void SetUp() override {
    // The log comes back through the last argument, so the tests read the same log the registered
    // states write to.
    auto made = setup_hook(nullptr, "Solvenar App", testing::services_in(folder.path()), &log);
    ASSERT_TRUE(made.has_value()) << made.error();
    states = *made;
    auto storage = states->find<fellgrove::StorageState>(state_key::storage);
    auto definitions = states->find<fellgrove::ProductUserSettingsState>(state_key::product_user_settings);
    fellgrove::ElementStoreAccess& store = *storage;
    fellgrove::testing::create_fast_account(store, "Ada", "ada@example.org", "correct horse",
                                            definitions->definitions);
    auto session = fellgrove::login_human_user(store, "ada@example.org", "correct horse", *definitions);
    ASSERT_TRUE(session.has_value()) << fellgrove::fmt_core_error(session.error());
    // The commands are checked against the session held here: once it is cleared, the same token
    // is answered with "User not authenticated".
    ASSERT_TRUE(states->find<fellgrove::SecurityState>(state_key::security)->replace(*session));
    token = session->session_token;
  }

  Reply call(std::string_view name, nlohmann::json args) {
    const CommandSpec* spec = command_registry().find(name);
    EXPECT_NE(spec, nullptr) << name;
    return run_command(*spec, std::move(args), *states, nullptr, require_session_check());
  }
  std::vector<fellgrove::LogEntry> lines_after(std::size_t count) {
    // Copies the entries from index `count` on: with 5 entries before a call and 6 after it, the
    // result is the one new line. The clamp keeps the start iterator within the list when `count`
    // is larger than the log. The count works as an index only while the log has not dropped old
    // entries.
    auto all = log->snapshot();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(count, all.size())), all.end()};
  }
};

TEST_F(UserSettings, TheSignedInUserReadsTheBuiltInSettingsAndTheProductsOwnAsTexts) {
  const std::size_t before = log->snapshot().size();
  const Reply r = call("get_user_settings", {{"sessionToken", token}});
  ASSERT_TRUE(r.ok) << r.body;
  const auto settings = nlohmann::json::parse(r.body);
  ASSERT_TRUE(settings.is_object());
  for (const char* name : {"LastACIMLocation", "Theme", "Language"}) {
    ASSERT_TRUE(settings.contains(name)) << name;
    EXPECT_TRUE(settings[name].is_string()) << name;
  }
  EXPECT_EQ(settings["Theme"], "Light");
  const auto lines = lines_after(before);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, LogLevel::Info);
  // regex_match must cover the whole line, so the duration needs exactly three decimals, as in
  // "0.412 ms", and nothing may follow it.
  EXPECT_TRUE(std::regex_match(lines[0].message, std::regex(R"(Backend: get user settings completed in \d+\.\d{3} ms)")))
      << lines[0].message;
}

TEST_F(UserSettings, AnUpdateIsReadBackAndLoggedUnderTheSettingsName) {
  const std::size_t before = log->snapshot().size();
  const Reply r = call("update_user_setting", {{"sessionToken", token}, {"settingName", "Theme"}, {"settingValue", "Dark"}});
  ASSERT_TRUE(r.ok) << r.body;
  EXPECT_EQ(r.body, "null");
  const auto lines = lines_after(before);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, LogLevel::Info);
  EXPECT_TRUE(lines[0].message.starts_with("Backend: update user setting 'Theme' completed in ")) << lines[0].message;
  // Reads back only after the new lines were collected, because a read adds a log line of its own.
  EXPECT_EQ(nlohmann::json::parse(call("get_user_settings", {{"sessionToken", token}}).body)["Theme"], "Dark");
}

// The reply text is the JSON writer's text of the name-to-value object, member for member and
// escape for escape, whatever the stored values hold.
TEST_F(UserSettings, TheReplyIsTheSettingsObjectAsTheJsonWriterWritesIt) {
  // Covers what a JSON writer has to escape, then UTF-8 characters of two, three and four bytes, a
  // NUL inside the text and the empty text. The length 12 keeps the part after the NUL, which
  // would otherwise be lost.
  const std::string values[] = {"plain", "quote \" backslash \\ slash /", "lines\n\r\ttab\b\f", "\x01\x1F\x7F",
                                "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", std::string("nul \0 inside", 12), ""};
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(call("update_user_setting", {{"sessionToken", token}, {"settingName", "Theme"}, {"settingValue", value}}).ok);
    const Reply r = call("get_user_settings", {{"sessionToken", token}});
    ASSERT_TRUE(r.ok) << r.body;
    // Parsed with the reply's own member order; plain json would sort the names and make the order
    // check below pass for any reply.
    const auto parsed = nlohmann::ordered_json::parse(r.body);
    EXPECT_EQ(parsed["Theme"], value);
    // Names in ascending byte order, each once, as the map holds them.
    nlohmann::ordered_json written = nlohmann::ordered_json::object();
    std::vector<std::string> names;
    for (const auto& [name, text] : parsed.items()) {
      written[name] = text;
      names.push_back(name);
    }
    // Looks for a neighbouring pair whose left name is greater than or equal to the right one.
    // Finding none means strictly ascending order: "Language", "Theme" passes, while the reverse
    // or a repeated name would be found.
    EXPECT_TRUE(std::adjacent_find(names.begin(), names.end(), std::greater_equal<>()) == names.end());
    // Compares bytes, so a difference in spacing or in the choice of escape fails even where both
    // texts parse to the same values.
    EXPECT_EQ(r.body, written.dump());
  }
}

TEST_F(UserSettings, FailuresAnswerTheirTextsAndOnlyRoadFailuresAfterTheArgumentsAreLogged) {
  struct Case {
    const char* what;
    nlohmann::json args;
    std::string reply;
    std::string logged;  // empty: no line
  };
  // The setting name is matched exactly, so " theme" with its space and small letter is not
  // "Theme". The second row has a token that is not the session's, and its log line still names
  // the setting. In the third row the boolean is refused while the arguments are read, which
  // leaves no log line.
  const Case cases[] = {
      {"unknown setting", {{"sessionToken", token}, {"settingName", " theme"}, {"settingValue", "Dark"}},
       "Validation error: Setting ' theme' not found and not a valid default",
       "Backend: update user setting ' theme' failed in "},
      {"another token", {{"sessionToken", "00000000-0000-4000-8000-000000000000"}, {"settingName", "Theme"},
                         {"settingValue", "Dark"}},
       "Security error: Invalid session token", "Backend: update user setting 'Theme' failed in "},
      {"value sent as a boolean", {{"sessionToken", token}, {"settingName", "Theme"}, {"settingValue", true}},
       "invalid args `settingValue` for command `update_user_setting`: invalid type: boolean `true`, expected a string",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = log->snapshot().size();
    const Reply r = call("update_user_setting", c.args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, c.reply);
    const auto lines = lines_after(before);
    if (c.logged.empty()) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::Error);
    EXPECT_TRUE(lines[0].message.starts_with(c.logged)) << lines[0].message;
    // The logged line ends in the same text the caller receives; the duration before it is left
    // out of the comparison.
    EXPECT_TRUE(lines[0].message.ends_with(": " + c.reply)) << lines[0].message;
  }
  // Nothing was written by the refused calls.
  EXPECT_EQ(nlohmann::json::parse(call("get_user_settings", {{"sessionToken", token}}).body)["Theme"], "Light");

  // Signed out: both commands answer the check's text.
  ASSERT_TRUE(states->find<fellgrove::SecurityState>(state_key::security)->clear_if(token));
  // The token is the one that worked before, so the answer comes from the missing session and
  // differs from the "Invalid session token" given for a wrong token.
  EXPECT_EQ(call("get_user_settings", {{"sessionToken", token}}).body, "Security error: User not authenticated");
  EXPECT_EQ(call("update_user_setting", {{"sessionToken", token}, {"settingName", "Theme"}, {"settingValue", "Dark"}}).body,
            "Security error: User not authenticated");
}

}  // namespace
}  // namespace solvenar
