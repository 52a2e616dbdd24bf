// The road of one command: argument texts, the session check, the master-key wipe, the timing
// line and the reply; and the shell's check before dispatch (permission texts, exact names).

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <regex>

#include "commands/command_call.hpp"
#include "lib/dispatcher.hpp"
#include "lib/shell_core.hpp"
#include "log/log_state.hpp"
#include "lib/tests/temp_folder.hpp"

namespace solvenar {
namespace {

using fellgrove::LogLevel;

// The states a command needs, by key. run_command refuses a command when one of them is not
// managed, naming the key in its reply.
constexpr std::string_view kLog[] = {state_key::log};
constexpr std::string_view kSecurityLog[] = {state_key::security, state_key::log};
constexpr TextArg kValue{"value"};
constexpr OptionalIntegerArg kCount{"count"};
constexpr BooleanArg kFlag{"flag"};
constexpr IntegerListArg kIds{"ids"};
constexpr ArgSpec kEchoArgs[] = {kValue, kCount};
constexpr ArgSpec kTakeFlagsArgs[] = {kFlag, kIds};
constexpr ArgSpec kSessionArgs[] = {kSessionToken};

// Where key_size last saw the session's master key. The wipe test looks through it after the body
// has returned, when the test itself has no other way to reach the key.
const fellgrove::SecretBytes* g_seen_key = nullptr;

// A check that finds no active session, so the road's refusal can be tested without a store.
SessionCheck nobody_signed_in() {
  // Ignores the token and the states, so a row with `session` set fails here without needing a
  // real security state.
  return [](const StateRegistry&, std::string_view) -> fellgrove::Result<SessionCopy> {
    return fellgrove::fail(fellgrove::CoreError::security("User not authenticated"));
  };
}

CommandResult echo(CommandCall& call) { return nlohmann::ordered_json(call[kValue]); }
CommandResult nothing(CommandCall&) { return nullptr; }
// Reads a handle its row does not take.
CommandResult reads_undeclared(CommandCall& call) { return nlohmann::ordered_json(call[kCount].value_or(0)); }
CommandResult failing(CommandCall&) { return command_error(fellgrove::CoreError::validation("no such thing")); }
// The bytes 0xff and 0xfe cannot occur in UTF-8. Building the JSON value succeeds; writing it as
// text is what fails, after the body has returned.
CommandResult not_utf8(CommandCall&) { return nlohmann::ordered_json(std::string("\xff\xfe")); }
// Finished text whose keys are not in sorted order and whose spacing a re-dump would change.
CommandResult finished_text(CommandCall&) { return JsonText{R"({"zeta":1, "alpha":[2.50,"\u00e9"]})"}; }
CommandResult flags(CommandCall& call) { return nlohmann::ordered_json(call[kFlag]); }
// Leaves the key's address for the test and answers with its size, which proves that the key was
// still whole while the body ran.
CommandResult key_size(CommandCall& call) {
  g_seen_key = &call.session().master_key;
  return nlohmann::ordered_json(call.session().master_key.size());
}

const CommandSpec kEcho{.name = "echo_value", .states = kLog, .args = kEchoArgs, .label = "Test: echo '{value}'", .body = echo};
const CommandSpec kNothing{.name = "do_nothing", .states = kLog, .label = "Test: nothing", .body = nothing};
const CommandSpec kFailing{.name = "always_fail", .states = kLog, .label = "Test: fail", .body = failing};
const CommandSpec kNotUtf8{.name = "not_utf8", .states = kLog, .label = "Test: bytes", .body = not_utf8};
const CommandSpec kFinished{.name = "finished_text", .states = kLog, .label = "Test: text", .body = finished_text};
const CommandSpec kFlags{.name = "take_flags", .args = kTakeFlagsArgs, .body = flags};
// `session` makes the road run the session check and give the body its result through
// call.session(). The token comes from the declared argument.
const CommandSpec kGuarded{.name = "get_user_settings", .states = kSecurityLog, .args = kSessionArgs, .session = true,
                           .label = "Backend: get user settings", .body = key_size};
// Without a label there is no timing line, even though the row asks for the log state.
const CommandSpec kUntimed{.name = "quiet", .states = kLog, .body = nothing};
// Declares `flag` and `ids`, while its body reads `count`; the mismatch shows only when the body
// runs.
const CommandSpec kUndeclared{.name = "read_undeclared", .states = kLog, .args = kTakeFlagsArgs, .label = "Test: read",
                              .body = reads_undeclared};

// Runs one command on the test's own thread, with no dispatcher or runtime involved, so the reply
// and the log can be examined as soon as run() returns. A test may replace `check` first, as each
// run reads it afresh.
struct Road : ::testing::Test {
  std::shared_ptr<fellgrove::LogState> log = fellgrove::new_log_state();
  StateRegistry states;
  SessionCheck check = nobody_signed_in();

  void SetUp() override {
    // A stand-alone int is enough: the row requires that something is managed under this key, and
    // the checks used here never look at it.
    states.manage(std::string(state_key::security), std::make_shared<int>(0));
    states.manage(std::string(state_key::log), log);
  }
  Reply run(const CommandSpec& spec, nlohmann::json args) { return run_command(spec, std::move(args), states, nullptr, check); }
};

TEST_F(Road, ArgumentErrorsNameTheKeyAndTheCommandAndWriteNoLogLine) {
  struct Case {
    const CommandSpec* spec;
    nlohmann::json args;
    std::string text;
  };
  // The first case gives no token to a command whose session check would refuse it, and the
  // argument error wins: arguments are taken before the session is checked. In the last case, the
  // second element of [1, "2"] is the one reported.
  const Case cases[] = {
      {&kGuarded, nlohmann::json::object(),
       "invalid args `sessionToken` for command `get_user_settings`: command get_user_settings missing required key sessionToken"},
      {&kEcho, {{"value", true}}, "invalid args `value` for command `echo_value`: invalid type: boolean `true`, expected a string"},
      {&kEcho, {{"value", nullptr}}, "invalid args `value` for command `echo_value`: invalid type: null, expected a string"},
      {&kEcho, {{"value", "x"}, {"count", "2"}},
       "invalid args `count` for command `echo_value`: invalid type: string \"2\", expected i64"},
      {&kEcho, {{"value", "x"}, {"count", 1.5}},
       "invalid args `count` for command `echo_value`: invalid type: floating point `1.5`, expected i64"},
      {&kFlags, {{"flag", "true"}, {"ids", {1}}},
       "invalid args `flag` for command `take_flags`: invalid type: string \"true\", expected a boolean"},
      {&kFlags, {{"flag", true}, {"ids", {1, "2"}}},
       "invalid args `ids` for command `take_flags`: invalid type: string \"2\", expected i64"},
  };
  for (const auto& c : cases) {
    const Reply r = run(*c.spec, c.args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, c.text);
  }
  // The timing line belongs to a command that got past its arguments; these were all refused
  // earlier.
  EXPECT_TRUE(log->snapshot().empty());
}

TEST_F(Road, OptionalArgumentsAcceptAMissingKeyOrNull) {
  // The body is JSON text, so a string result carries its own quotes.
  EXPECT_EQ(run(kEcho, {{"value", "hi"}}).body, "\"hi\"");
  EXPECT_EQ(run(kEcho, {{"value", "hi"}, {"count", nullptr}}).body, "\"hi\"");
}

TEST_F(Road, FinishedJsonTextReachesThePageByteForByte) {
  const Reply r = run(kFinished, nlohmann::json::object());
  EXPECT_TRUE(r.ok);
  // Parsing and writing this text again would drop the space, shorten 2.50 to 2.5 and could turn
  // the escape into the letter itself. The envelope is therefore put around the text as it stands.
  EXPECT_EQ(r.body, R"({"zeta":1, "alpha":[2.50,"\u00e9"]})");
  EXPECT_EQ(r.envelope(), R"({"ok":true,"value":{"zeta":1, "alpha":[2.50,"\u00e9"]}})");
}

TEST_F(Road, SuccessWritesOneInfoTimingLineWithThreeDecimals) {
  const Reply r = run(kEcho, {{"value", "Theme"}});
  EXPECT_TRUE(r.ok);
  const auto entries = log->snapshot();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, LogLevel::Info);
  // The duration varies, so only its form is matched: digits, a point and exactly three decimals,
  // such as 0.012.
  EXPECT_TRUE(std::regex_match(entries[0].message, std::regex(R"(Test: echo 'Theme' completed in \d+\.\d{3} ms)")))
      << entries[0].message;
}

TEST_F(Road, FailureWritesOneErrorTimingLineWithTheErrorText) {
  const Reply r = run(kFailing, nlohmann::json::object());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, "Validation error: no such thing");
  const auto entries = log->snapshot();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].level, LogLevel::Error);
  // The error in the line is the same text the page receives, after the duration.
  EXPECT_TRUE(std::regex_match(entries[0].message,
                               std::regex(R"(Test: fail failed in \d+\.\d{3} ms: Validation error: no such thing)")))
      << entries[0].message;
}

TEST_F(Road, ACommandWithoutResultAnswersNullAndAnUntimedOneLogsNothing) {
  // Null arguments do for a command that declares none. Of the two commands only the first has a
  // label, hence the single entry counted at the end.
  EXPECT_EQ(run(kNothing, nullptr).body, "null");
  EXPECT_EQ(run(kUntimed, nullptr).body, "null");
  EXPECT_EQ(log->snapshot().size(), 1u);
}

TEST_F(Road, AResultTheJsonWriterRefusesAnswersItsTextAfterTheSuccessLine) {
  const Reply r = run(kNotUtf8, nullptr);
  EXPECT_FALSE(r.ok);
  // Only part of the text is checked, because the rest is the JSON library's wording.
  EXPECT_NE(r.body.find("invalid UTF-8"), std::string::npos) << r.body;
  ASSERT_EQ(log->snapshot().size(), 1u);
  // The line speaks of the body, which did finish. The reply is written afterwards, so the log
  // says completed while the page gets an error.
  EXPECT_NE(log->snapshot()[0].message.find(" completed in "), std::string::npos);
}

TEST_F(Road, AFailedSessionCheckIsTheCommandsErrorAndIsTimed) {
  for (const char* text : {"User not authenticated", "Invalid session token"}) {
    // Replaces the fixture's check for this round; `text` is copied into the lambda, which run()
    // calls later.
    check = [text](const StateRegistry&, std::string_view) -> fellgrove::Result<SessionCopy> {
      return fellgrove::fail(fellgrove::CoreError::security(text));
    };
    const Reply r = run(kGuarded, {{"sessionToken", "t"}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, std::string("Security error: ") + text);
  }
  const auto entries = log->snapshot();
  // One line per refusal. Unlike a bad argument, a refused session counts as a failure of the
  // command itself and is timed.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].level, LogLevel::Error);
  EXPECT_TRUE(entries[1].message.starts_with("Backend: get user settings failed in ")) << entries[1].message;
}

TEST_F(Road, TheSessionsMasterKeyIsWipedBeforeTheTimingLine) {
  std::string token_seen;
  check = [&](const StateRegistry&, std::string_view token) -> fellgrove::Result<SessionCopy> {
    token_seen = token;
    // The key has 32 bytes, the number the body returns as "32".
    SessionCopy copy{std::string(token), fellgrove::SecretBytes(32), "user-1"};
    copy.master_key.data()[0] = 7;
    return copy;
  };
  bool wiped_at_timing_line = false;
  // The listener is called as the line is written, so it sees the key's state at that moment.
  // Checking after run() would not show whether the wipe came before or after the line.
  log->set_listener([&](const fellgrove::LogEntry&) { wiped_at_timing_line = g_seen_key != nullptr && g_seen_key->empty(); });
  const Reply r = run(kGuarded, {{"sessionToken", "abc"}});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.body, "32");
  EXPECT_EQ(token_seen, "abc");
  // Stays false if no line was written, if the body never ran, or if the key still had bytes.
  EXPECT_TRUE(wiped_at_timing_line);
}

TEST_F(Road, AStateThatIsNotManagedIsNamed) {
  StateRegistry empty;
  const Reply r = run_command(kEcho, {{"value", "x"}}, empty, nullptr, check);
  // The text uses the managed key of the state and the name of the command that asked for it.
  EXPECT_EQ(r.body, "state not managed for field `logState` on command `echo_value`");
}

TEST_F(Road, ABodyReadingAnArgumentItsRowDoesNotDeclareStopsTheProgram) {
  // The arguments match the row and are taken without error, so it is the body's read that ends
  // the process.
  EXPECT_DEATH(run(kUndeclared, {{"flag", true}, {"ids", {1}}}),
               "command read_undeclared reads argument count that its row does not declare");
}

TEST(Dispatcher, StartsKnownCommandsOnTheRuntimeAndLeavesUnknownNamesToTheShell) {
  Runtime runtime(2, 1);
  CommandRegistry registry({kEcho, kNothing});
  Dispatcher dispatcher(registry, runtime, nullptr, nobody_signed_in());
  auto states = std::make_shared<StateRegistry>();
  states->manage(std::string(state_key::log), fellgrove::new_log_state());
  // The states are handed over after construction, as ShellCore does once its setup has worked.
  dispatcher.set_states(states);

  std::promise<Reply> answered;
  auto responder = std::make_shared<Responder>("echo_value", [&](Reply r) { answered.set_value(std::move(r)); });
  EXPECT_TRUE(dispatcher.invoke_handler({"echo_value", {{"value", "v"}}, responder}));
  // The reply is settled on a worker thread; waiting on the future keeps the locals captured by
  // reference alive until then.
  EXPECT_EQ(answered.get_future().get().body, "\"v\"");

  int settled = 0;
  // Names are compared with their case, so this one is unknown. False tells the caller that no
  // command was started.
  EXPECT_FALSE(dispatcher.invoke_handler({"Echo_value", {}, std::make_shared<Responder>("Echo_value", [&](Reply) { ++settled; })}));
}

// A waiting command that another command releases: with a single worker, the release can only
// run while the waiting command is suspended rather than holding the thread.
std::shared_ptr<asio::steady_timer> g_gate;
asio::awaitable<CommandResult> wait_at_gate(CommandCall&) {
  // A timer set to the latest possible time serves as a gate that only cancel() opens. With one
  // worker, open_gate cannot run between this assignment and the wait below; a cancel in that gap
  // would find nothing to release.
  g_gate = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
  // The coroutine keeps its own reference, so the timer lives through the wait even if the global
  // pointer is reset.
  auto gate = g_gate;
  std::error_code cancelled;
  // A cancelled wait ends with an error code. redirect_error stores it in `cancelled`, where it
  // would otherwise be thrown, so the command goes on to its normal result.
  co_await gate->async_wait(asio::redirect_error(asio::use_awaitable, cancelled));
  co_return nlohmann::ordered_json("released");
}
CommandResult open_gate(CommandCall&) {
  // The opener may run before the waiting command has started. The error tells the test to try
  // again.
  if (!g_gate) return command_error("nobody is waiting");
  g_gate->cancel();
  return nullptr;
}
// An asynchronous row sets `async_body` in place of `body`; the dispatcher starts both kinds
// through the same call.
const CommandSpec kWait{.name = "wait_at_gate", .states = kLog, .label = "Test: wait", .async_body = wait_at_gate};
const CommandSpec kOpen{.name = "open_gate", .body = open_gate};

TEST(Dispatcher, AWaitingCommandLeavesItsWorkerFreeForOthersAndIsTimedWhenItEnds) {
  Runtime runtime(1, 1);
  CommandRegistry registry({kWait, kOpen});
  Dispatcher dispatcher(registry, runtime, nullptr, nobody_signed_in());
  auto log = fellgrove::new_log_state();
  auto states = std::make_shared<StateRegistry>();
  states->manage(std::string(state_key::log), log);
  dispatcher.set_states(states);

  std::promise<Reply> waited;
  dispatcher.invoke_handler({"wait_at_gate", {}, std::make_shared<Responder>("wait_at_gate", [&](Reply r) {
                               waited.set_value(std::move(r));
                             })});
  Reply opened;
  // Each attempt is a whole command with its own reply. If the waiting command held the only
  // worker, the first attempt would never be answered.
  for (int attempt = 0; attempt < 500; ++attempt) {  // until the waiting command has reached its gate
    std::promise<Reply> done;
    dispatcher.invoke_handler({"open_gate", {}, std::make_shared<Responder>("open_gate", [&](Reply r) {
                                 done.set_value(std::move(r));
                               })});
    opened = done.get_future().get();
    if (opened.ok) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(opened.ok) << opened.body;
  auto reply = waited.get_future();
  // The promise may already be fulfilled, which the future sees as well. The limit makes a command
  // that is never released fail the test and not hang on get().
  ASSERT_EQ(reply.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(reply.get().body, "\"released\"");
  const auto lines = log->snapshot();
  ASSERT_FALSE(lines.empty());
  // open_gate has no label and writes nothing, so the last line is the waiting command's, written
  // when it ended and not when it was first suspended.
  EXPECT_TRUE(lines.back().message.starts_with("Test: wait completed in ")) << lines.back().message;
  // The timer is bound to the runtime's executor. The global would otherwise keep it after the
  // local runtime is destroyed.
  g_gate.reset();
}

TEST(Responder, SettlesExactlyOnceAndAnswersWhenDroppedUnsettled) {
  std::vector<Reply> replies;
  {
    Responder r("x", [&](Reply reply) { replies.push_back(std::move(reply)); });
    r.settle({true, "1"});
    // Ignored, as the first reply has been given.
    r.settle({true, "2"});
  }
  { Responder r("y", [&](Reply reply) { replies.push_back(std::move(reply)); }); }
  // One reply from each responder: "1" from the first, and from the second a failure that its
  // destructor sends, so a page is not left waiting when a call is dropped.
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].body, "1");
  EXPECT_FALSE(replies[1].ok);
  // A successful body is already JSON and goes in unquoted, so null stays null. An error is plain
  // text and is written as a JSON string with its quotes escaped.
  EXPECT_EQ(Reply({true, "null"}).envelope(), R"({"ok":true,"value":null})");
  EXPECT_EQ(Reply({false, "a \"b\""}).envelope(), R"({"ok":false,"error":"a \"b\""})");
}

struct Shell : ::testing::Test {
  // Declared before `core`, which is built from its path, and so destroyed after it.
  testing::TempFolder folder;
  // The shell handle is null, so no browser is opened by these tests.
  ShellCore core{build_app_context(embedded_front_end()), nullptr, testing::services_in(folder.path())};
  void SetUp() override {
    // Without a successful setup the dispatcher has no states, and the tests would have no log to
    // read.
    ASSERT_TRUE(core.setup("Solvenar App").has_value());
  }
  Reply call(const std::string& name, nlohmann::json args, bool local = true) {
    std::promise<Reply> p;
    // settle may run on another thread; the wait on the future below keeps `p` alive until it has.
    core.handle_call(name, std::move(args), local, "main", [&](Reply r) { p.set_value(std::move(r)); });
    return p.get_future().get();
  }
};

TEST_F(Shell, UnknownOrMisCasedNamesAreRefusedByThePermissionCheckWithoutALogLine) {
  // Compared with the count at the end, because the setup may already have written lines.
  const std::size_t before = core.log()->snapshot().size();
  // A trailing space, another case, an unknown name and a known name with a letter added: the
  // permission table matches whole names exactly. These calls never reach the dispatcher, whose
  // not-found text would be different.
  for (const char* name : {"get_user_settings ", "Get_product_metadata", "no_such_command", "get_user_settingsX"}) {
    const Reply r = call(name, nlohmann::json::object());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, std::string("Command ") + name + " not allowed by ACL");
  }
  // The name is right this time, but the page did not come from the embedded files, and that alone
  // is enough to refuse it.
  EXPECT_EQ(call("get_product_metadata", nlohmann::json::object(), false).body,
            "Command get_product_metadata not allowed by ACL");
  EXPECT_EQ(core.log()->snapshot().size(), before);
}

TEST_F(Shell, TheOpenerCommandRefusesAddressesOutsideItsScope) {
  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "file:///etc/passwd"}}).body, "Not allowed to open url file:///etc/passwd");
  // An address within the scope gets past the check. With the null shell nothing is opened and the
  // reply is a success.
  EXPECT_TRUE(call("plugin:opener|open_url", {{"url", "https://example.org/"}}).ok);
}

}  // namespace
}  // namespace solvenar

