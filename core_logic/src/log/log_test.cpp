#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "log/log_state.hpp"
#include "log/mojibake.hpp"
#include "log/redaction.hpp"
#include "support/utf8.hpp"

namespace fellgrove {
namespace {

TEST(Redaction, ReplacesEmailAndTokenLikeWords) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"Login for anna.lee@example.org failed", "Login for [redacted-email] failed"},
      {"mail.me@host", "[redacted-email]"},
      {"@.", "[redacted-email]"},
      {"user@localhost", "user@localhost"},
      {"abcdefghijklmnopqrstuvw", "abcdefghijklmnopqrstuvw"},               // 23 bytes: kept
      {"abcdefghijklmnopqrstuvwx", "[redacted-token]"},                     // 24 bytes
      {"token 3f2b8c1e-9d4a-4c6b-8e2f-1a2b3c4d5e6f", "token [redacted-token]"},  // a UUID
      {"a_b-c_d-e_f-g_h-i_j-k_l-m", "[redacted-token]"},
      {"https://example/abcdefghijklmnop", "https://example/abcdefghijklmnop"},  // 30 with ":" and "/"
      {"\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9",
       "\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9"},  // 24 bytes, not ASCII
  };
  for (const auto& c : cases) EXPECT_EQ(redact_log_message(c.in), c.out) << c.in;
}

TEST(Redaction, TakesOutBasicAndBearerCredentials) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"X-Orlendel-Authorization: Basic dXNlcjpwYXNz", "X-Orlendel-Authorization: Basic [redacted-credential]"},
      {R"({"echo":"basic   dXNlcjpwYXNzd29yZA=="})", R"({"echo":"basic   [redacted-credential]"})"},
      {"BASIC dXNlcjpwYXNzd29yZA and more", "BASIC [redacted-credential] and more"},  // padding left off
      {"Authorization: Bearer eyJhbGciOi.J9x-y_z", "Authorization: Bearer [redacted-credential]"},
      {"Basic information about Bearer tokens", "Basic information about Bearer tokens"},
      {"Basic c2VjcmV0", "Basic c2VjcmV0"},        // Base64 of a text without ":"
      {"Bearer abc123", "Bearer abc123"},          // too short for a token
      {"NotBasic dXNlcjpwYXNz", "NotBasic dXNlcjpwYXNz"},
      {"Basic:dXNlcjpwYXNz", "Basic:dXNlcjpwYXNz"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_authorization_credentials(c.in), c.out) << c.in;
}

TEST(Redaction, CollapsesAnyWhiteSpaceRunToOneSpace) {
  EXPECT_EQ(redact_log_message("one\ntwo\tthree  four"), "one two three four");
  EXPECT_EQ(redact_log_message("  \u00A0lead and trail\u3000 "), "lead and trail");
  EXPECT_EQ(redact_log_message(" \t\n "), "");
}

TEST(Mojibake, RepairsTextDecodedWithTheWrongCodePage) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"caf\u00C3\u00A9", "caf\u00E9"},                    // one pass
      {"caf\u00C3\u0192\u00C2\u00A9", "caf\u00E9"},        // garbled twice: two passes
      {"it\u00E2\u20AC\u2122s", "it\u2019s"},
      {"\u00C2", "\u00C2"},                                // re-encodes to a lone C2: not UTF-8
      {"\u00C3\u00A9 \u65E5", "\u00C3\u00A9 \u65E5"},      // a character outside Windows-1252
      {"plain text", "plain text"},
      {"\u00EF\u00BB\u00BFstart", "\uFEFFstart"},
  };
  for (const auto& c : cases) EXPECT_EQ(repair_mojibake(c.in), c.out) << c.in;
}

TEST(Mojibake, MarkerCountAddsSequencesControlsAndReplacementCharacters) {
  EXPECT_EQ(count_mojibake_markers("plain"), 0u);
  EXPECT_EQ(count_mojibake_markers("\u00C3\u0192"), 2u);  // sequence 1 and sequence 2 both match
  EXPECT_EQ(count_mojibake_markers("\u0085\u009F\uFFFD"), 3u);
  EXPECT_EQ(count_mojibake_markers("\u00C2\u00C2\u00C2"), 3u);
}

TEST(LogRing, KeepsTheLatestThousandEntriesOldestFirst) {
  LogState log;
  for (int i = 1; i <= 3; ++i) log.append(LogLevel::Info, fmt::format("line {}", i));
  EXPECT_EQ(log.snapshot().size(), 3u);
  for (int i = 4; i <= 1001; ++i) log.append(LogLevel::Info, fmt::format("line {}", i));
  const auto entries = log.snapshot();
  ASSERT_EQ(entries.size(), 1000u);
  EXPECT_EQ(entries.front().message, "line 2");
  EXPECT_EQ(entries.back().message, "line 1001");
  EXPECT_EQ(entries.front().timestamp.size(), 19u);
}

TEST(LogRing, StoresTheRepairedAndRedactedMessageAndTellsTheListener) {
  LogState log;
  std::vector<LogEntry> heard;
  ASSERT_TRUE(log.set_listener([&](const LogEntry& e) { heard.push_back(e); }));
  log.append(LogLevel::Warning, "Signed in caf\u00C3\u00A9@example.com\n  ok");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].message, "Signed in [redacted-email] ok");
  EXPECT_EQ(heard[0].level, LogLevel::Warning);
  EXPECT_EQ(log.snapshot(), heard);
}

TEST(LogRing, ControlCharactersLeftAfterRedactionAreEscaped) {
  LogState log;
  using namespace std::string_literals;
  log.append(LogLevel::Error, "Backend: update user setting failed in 1.000 ms: Unknown setting \x1b[2Jx\n"
                              "forged line\x07\0tail\u0085end\u009b"s);
  EXPECT_EQ(log.snapshot().at(0).message,
            "Backend: update user setting failed in 1.000 ms: Unknown setting \\u{1b}[2Jx forged line\\u{7}"
            "\\u{0}tail end\\u{9b}");
}

TEST(LogRing, StoredLinesAreValidUtf8AndWriteAsStrictJson) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"syntax error; last read: '\xFF'", "syntax error; last read: '\uFFFD'"},
      {"cut \xE2\x82", "cut \uFFFD\uFFFD"},
      {"overlong \xC0\xAF end", "overlong \uFFFD\uFFFD end"},
      {"surrogate \xED\xA0\x80", "surrogate \uFFFD\uFFFD\uFFFD"},
  };
  LogState log;
  for (const auto& c : cases) {
    log.append(LogLevel::Error, c.in);
    const std::string stored = log.snapshot().back().message;
    EXPECT_EQ(stored, c.out);
    EXPECT_TRUE(utf8::is_valid(stored));
    EXPECT_NO_THROW((void)nlohmann::json(stored).dump());  // the strict writer refuses stray bytes
  }
}

TEST(LogRing, BidirectionalControlsAreEscapedLikeOtherControls) {
  const std::string_view marks[] = {"\u061C", "\u200E", "\u200F", "\u202A", "\u202B", "\u202C",
                                    "\u202D", "\u202E", "\u2066", "\u2067", "\u2068", "\u2069"};
  for (std::string_view mark : marks) {
    const std::string stored = stored_log_message(fmt::format("name {}gnp.exe", mark));
    const std::uint32_t cp = utf8::decode(mark)->at(0);
    EXPECT_EQ(stored, fmt::format("name \\u{{{:x}}}gnp.exe", cp));
  }
  EXPECT_EQ(stored_log_message("caf\u00E9 \u2014 \u05D0"), "caf\u00E9 \u2014 \u05D0");  // ordinary text stays
}

TEST(LogRing, CredentialsEchoedInALineNeverReachTheRing) {
  EXPECT_EQ(stored_log_message("HTTP 401: echo X-Orlendel-Authorization: Basic bWVtYmVyOnMzY3IzdCtwYXNz"),
            "HTTP 401: echo X-Orlendel-Authorization: Basic [redacted-credential]");
}

TEST(LogRing, AMessageIsCutAt16KiBAndMarked) {
  struct Case {
    std::string in;
    std::size_t kept;  // bytes before the mark; 0: the whole message, unmarked (full stops: no token to redact)
  };
  const std::string cut_mark(LogState::kCutMark);
  const Case cases[] = {
      {std::string(16 * 1024 - 1, '.') + " ", 0},              // the trailing blank goes in redaction
      {"[UI] " + std::string(100 * 1024 * 1024, '.'), 16 * 1024},
      {std::string(16 * 1024 - 1, '.') + "\u00e9", 16 * 1024 - 1},  // never half a character
      {std::string(4 * 1024, '\x01'), 16 * 1024},              // escapes lengthen: cut again
  };
  for (const auto& c : cases) {
    const std::string stored = stored_log_message(c.in);
    if (c.kept == 0) {
      EXPECT_EQ(stored.size(), c.in.size() - 1);
      continue;
    }
    ASSERT_EQ(stored.size(), c.kept + cut_mark.size()) << c.in.substr(0, 8);
    EXPECT_TRUE(stored.ends_with(cut_mark));
  }
  LogState log;
  for (int i = 0; i < 3; ++i) log.append(LogLevel::Info, std::string(20 * 1024 * 1024, '.'));
  std::size_t total = 0;
  for (const auto& e : log.snapshot()) total += e.message.size();
  EXPECT_EQ(total, 3 * (16 * 1024 + cut_mark.size()));
}

TEST(LogEntryJson, MembersInDeclaredOrder) {
  const LogEntry entry{"2026-12-15 03:17:05", LogLevel::Error, "caf\u00E9 \"quoted\""};
  EXPECT_EQ(log_entry_json(entry),
            "{\"timestamp\":\"2026-12-15 03:17:05\",\"level\":\"error\",\"message\":\"caf\u00E9 \\\"quoted\\\"\"}");
}

TEST(TimedOutcome, LineFormsForSuccessAndFailure) {
  using namespace std::chrono_literals;
  EXPECT_EQ(timed_outcome_line("Backend: get user settings", 1'234'567ns, nullptr),
            "Backend: get user settings completed in 1.235 ms");
  const CoreError error = CoreError::security("User not authenticated");
  EXPECT_EQ(timed_outcome_line("Backend: get user settings", 2ms, &error),
            "Backend: get user settings failed in 2.000 ms: Security error: User not authenticated");
  // No process-wide log is installed, so this goes nowhere and must not fail.
  log_timed_outcome("Store: save", std::chrono::steady_clock::now(), Status{});
}

TEST(LogRing, ConcurrentAppendersAllLand) {
  LogState log;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&log, t] {
      for (int i = 0; i < 100; ++i) log.append(LogLevel::Info, fmt::format("t{} {}", t, i));
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(log.snapshot().size(), 400u);
}

}  // namespace
}  // namespace fellgrove
