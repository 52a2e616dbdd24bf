// The system commands that need no store: front-end logging, the log snapshot, product metadata,
// the two mobile-only voice commands and shutdown.

#include <gtest/gtest.h>

#include "commands/system/log_commands.hpp"
#include "commands/system/program_commands.hpp"
#include "lib/command_registry.hpp"
#include "lib/dispatcher.hpp"

namespace solvenar {
namespace {

using fellgrove::LogLevel;

// Looks up commands by name in the registry, runs them through run_command with a log and a
// recording shell, and checks the reply body together with the entries left in the log. The
// fixture keeps its own pointer to the log it registers, so a test can read what a command wrote
// or fill the log beforehand. The shell stores an exit code instead of ending the process, so the
// shutdown test can go on to read it.
struct ExitRecorder : ShellHandle {
  // Starts at -1 so that a recorded 0 can only come from a call to exit.
  int code = -1;
  void emit(std::string_view, const nlohmann::ordered_json&) override {}
  void exit(int c) override { code = c; }
  fellgrove::Status open_url(std::string_view) override { return {}; }
};

struct SystemCommands : ::testing::Test {
  std::shared_ptr<fellgrove::LogState> log = fellgrove::new_log_state();
  StateRegistry states;
  ExitRecorder shell;
  void SetUp() override { states.manage(std::string(state_key::log), log); }
  Reply call(std::string_view name, nlohmann::json args = nlohmann::json::object()) {
    const CommandSpec* spec = command_registry().find(name);
    EXPECT_NE(spec, nullptr) << name;
    return run_command(*spec, std::move(args), states, &shell, SessionCheck{});
  }
};

TEST_F(SystemCommands, FrontendLogParsesTheLevelAndPrefixesTheMessage) {
  struct Case {
    const char* level;
    LogLevel expected;
  };
  // Case does not matter, but nothing is trimmed: " error" with its leading space falls back to
  // Info, as do "debug" and the empty text.
  const Case cases[] = {{"error", LogLevel::Error}, {"ERROR", LogLevel::Error}, {"WARNING", LogLevel::Warning},
                        {"Warn", LogLevel::Warning}, {" error", LogLevel::Info}, {"debug", LogLevel::Info},
                        {"", LogLevel::Info}};
  for (const auto& c : cases) {
    EXPECT_EQ(call("frontend_log", {{"level", c.level}, {"message", "boot done"}}).body, "null");
    const auto entries = log->snapshot();
    EXPECT_EQ(entries.back().level, c.expected) << '"' << c.level << '"';
    EXPECT_EQ(entries.back().message, "[UI] boot done");
  }
  // Seven cases must leave exactly seven entries, so a timing line beside the page's message would
  // show up here.
  EXPECT_EQ(log->snapshot().size(), std::size(cases)) << "no timing lines";
  call("frontend_log", {{"level", "info"}, {"message", "mail me at someone@example.org please"}});
  EXPECT_EQ(log->snapshot().back().message, "[UI] mail me at [redacted-email] please");
  // The length 12 is needed because the text holds a NUL: without it the string would end after
  // "[31m" and "ok" would not be sent.
  call("frontend_log", {{"level", "info"}, {"message", std::string("red \x1b[31m\0ok", 12)}});
  EXPECT_EQ(log->snapshot().back().message, "[UI] red \\u{1b}[31m\\u{0}ok");
}

TEST_F(SystemCommands, PageLinesOfAnySizeKeepTheLogBounded) {
  for (int i = 0; i < 3; ++i) call("frontend_log", {{"level", "info"}, {"message", std::string(8 * 1024 * 1024, '.')}});
  const Reply r = call("get_system_logs_public");
  // The bound is 52,224 bytes for the whole reply, against 24 MiB of messages sent, so it holds
  // only if long messages are cut.
  EXPECT_LT(r.body.size(), 3u * 17 * 1024);
  EXPECT_TRUE(log->snapshot().back().message.ends_with(" [cut]"));
}

TEST_F(SystemCommands, TheLogSnapshotKeepsTheLatestThousandEntriesOldestFirst) {
  for (int i = 0; i < 1001; ++i) fellgrove::append_log(*log, LogLevel::Info, "line " + std::to_string(i));
  const Reply r = call("get_system_logs_public");
  ASSERT_TRUE(r.ok);
  // An ordered parse keeps the keys as sent; plain json would sort them to level, message,
  // timestamp and hide their real order.
  const auto list = nlohmann::ordered_json::parse(r.body);
  ASSERT_EQ(list.size(), 1000u);
  EXPECT_EQ(list.front()["message"], "line 1");
  EXPECT_EQ(list.back()["message"], "line 1000");
  std::vector<std::string> keys;
  for (const auto& [k, v] : list.front().items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"timestamp", "level", "message"}));
  EXPECT_EQ(log->snapshot().size(), 1000u) << "the snapshot writes no line";
}

TEST_F(SystemCommands, AnEmptyLogGivesAnEmptyList) { EXPECT_EQ(call("get_system_logs_public").body, "[]"); }

TEST_F(SystemCommands, ProductMetadataIsTheSameObjectInItsKeyOrder) {
  const std::string expected =
      R"({"productDisplayName":"Solvenar App","productIdentifier":"com.quorvane.solvenarapp",)"
      R"("sharedSpaceTerminology":{"singularLabel":"shared space","pluralLabel":"shared spaces",)"
      R"("globalDirectoryLabel":"Global User Directory"}})";
  EXPECT_EQ(call("get_product_metadata").body, expected);
  EXPECT_EQ(call("get_product_metadata").body, expected);
  EXPECT_TRUE(log->snapshot().empty());
}

TEST_F(SystemCommands, TheNativeVoiceCommandsAlwaysFailWithOneErrorLine) {
  const Reply start = call("start_ios_journal_voice_recording");
  EXPECT_FALSE(start.ok);
  EXPECT_EQ(start.body, "Native journal voice recording is only available on iOS");
  const Reply stop = call("stop_ios_journal_voice_recording");
  EXPECT_EQ(stop.body, "Native journal voice recording is only available on iOS");
  const auto entries = log->snapshot();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].level, LogLevel::Error);
  // The duration changes from run to run, so only the text on either side of it is compared.
  EXPECT_TRUE(entries[0].message.starts_with("Start iOS journal voice recording failed in ")) << entries[0].message;
  EXPECT_TRUE(entries[0].message.ends_with(" ms: Native journal voice recording is only available on iOS"));
  EXPECT_TRUE(entries[1].message.starts_with("Stop iOS journal voice recording failed in "));
}

TEST_F(SystemCommands, GracefulShutdownAsksTheShellForExitCodeZero) {
  EXPECT_EQ(call("graceful_shutdown").body, "null");
  EXPECT_EQ(shell.code, 0);
}

}  // namespace
}  // namespace solvenar
