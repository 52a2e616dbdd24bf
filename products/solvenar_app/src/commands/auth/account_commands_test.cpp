// The five account commands through the command road on the states the setup step registers:
// replies and their exact texts, the seed on a fresh store, which session is active afterwards,
// and the one timing line per call (e-mail redacted, no password anywhere in the log).

#include <gtest/gtest.h>

#include <latch>
#include <regex>
#include <thread>

#include "book_reader/tests/local_seed_fixture.hpp"
#include "boot_elements/product_boot_contract.hpp"
#include "commands/auth/account_commands.hpp"
#include "commands/auth/boot_contract_access.hpp"
#include "commands/auth/reader_account_commands.hpp"
#include "lib/command_registry.hpp"
#include "lib/dispatcher.hpp"
#include "lib/session_gate.hpp"
#include "lib/tests/temp_folder.hpp"
#include "security/local_login.hpp"
#include "storage/storage_state.hpp"
#include "security/tests/account_fixture.hpp"
#include "security/tests/store_fixture.hpp"

namespace solvenar {
namespace {

using fellgrove::LogLevel;
using nlohmann::json;

// Holds spaces and no other special characters, so a leak into a log line would be found by a
// plain text search.
constexpr std::string_view kPassword = "correct horse battery";
constexpr std::string_view kReaderEmail = "reader@veyrith.local";

struct Accounts;
// The replacement bodies below are lambdas without captures, so they reach the running fixture
// through this pointer. SetUp sets it and TearDown clears it; it serves one fixture at a time.
Accounts* g_fixture = nullptr;

// Builds the product's states with its own setup step in a temporary folder and sends calls
// through the registered rows. Commands can run as registered or with a seed that counts its runs,
// and the helpers read back the seed mark, the active session and the log.
struct Accounts : ::testing::Test {
  // Declared first and so destroyed last, after the states that keep the store in this folder in
  // use.
  testing::TempFolder folder;
  std::shared_ptr<StateRegistry> states;
  std::shared_ptr<fellgrove::LogState> log;
  std::shared_ptr<fellgrove::StorageState> storage;
  std::shared_ptr<fellgrove::SecurityState> security;
  std::shared_ptr<fellgrove::ProductUserSettingsState> settings;
  // Borrowed from storage, which the fixture holds for as long as this pointer is used.
  fellgrove::ElementStoreAccess* access = nullptr;
  // Stands in for the product's seed: it counts its runs, can be told to fail, and works on the
  // store it is pointed to.
  fellgrove::testing::RecordingSeed seed;

  void SetUp() override {
    // The product's contract without its seed records: the seed's own cost is not under test.
    SetupServices services = testing::services_in(folder.path());
    services.product_boot_contract = [](const fellgrove::AppConfig&) {
      fellgrove::ProductBootContract contract;
      const auto& dimensions = product_required_dimensions();
      contract.required_dimensions.assign(dimensions.begin(), dimensions.end());
      // Keeps the product's own setting in the contract, which is what lets the bootstrap test
      // find LastACIMLocation among the new reader's settings.
      contract.setting_definitions.push_back(last_acim_location_definition());
      return contract;
    };
    // The setup step also hands out the log through the last argument, so the tests read the same
    // log the commands write to.
    auto made = setup_hook(nullptr, "Solvenar App", services, &log);
    ASSERT_TRUE(made.has_value()) << made.error();
    states = *made;
    storage = states->find<fellgrove::StorageState>(state_key::storage);
    security = states->find<fellgrove::SecurityState>(state_key::security);
    settings = states->find<fellgrove::ProductUserSettingsState>(state_key::product_user_settings);
    access = &*storage;
    seed.store = access;
    g_fixture = this;
  }
  void TearDown() override { g_fixture = nullptr; }

  static const CommandSpec& row(std::string_view name) {
    const CommandSpec* spec = command_registry().find(name);
    // The method returns a reference, so for an unknown name there is nothing it could return.
    if (spec == nullptr) std::abort();
    return *spec;
  }
  Reply run(const CommandSpec& spec, json args) {
    return run_command(spec, std::move(args), *states, nullptr, require_session_check());
  }
  Reply call(std::string_view name, json args = json::object()) { return run(row(name), std::move(args)); }

  // The registered row with the recording seed in place of the product's (and, for the reader
  // account, low derivation costs): the same states, arguments, label and road.
  Reply call_seeded(std::string_view name, json args = json::object()) {
    // Works on a copy of the row, so the registry keeps the product's body for the other calls.
    CommandSpec spec = row(name);
    if (name == "create_local_user") {
      spec.body = [](CommandCall& c) { return create_local_user(c, g_fixture->seed.hooks()); };
    } else {
      // Used for any name other than create_local_user, so this helper is only meant for that
      // command and the reader bootstrap.
      spec.body = [](CommandCall&) {
        Accounts& f = *g_fixture;
        // The states come from the fixture and not from the call, because this form of the
        // function takes the store, the hooks and the costs directly.
        return bootstrap_acim_user(*f.access, *f.security, *f.settings, f.seed.hooks(), fellgrove::AppConfig{},
                                   fellgrove::testing::kFastCosts);
      };
    }
    return run(spec, std::move(args));
  }

  json person(std::string email, json extra = json::object()) {
    json args = {{"name", "Ada"}, {"email", std::move(email)}, {"phone", "+44 1"}, {"password", kPassword}};
    // Keys in extra replace the defaults or are added to them: {"name", "  "} overwrites "Ada",
    // while {"pinReminder", "blue"} adds a key that is otherwise absent.
    args.update(extra);
    return args;
  }
  // Empty as long as no seed has been marked as finished in the store.
  std::optional<std::string> mark() { return *access->get_engine_metadata(fellgrove::kLocalProductSeedKey); }
  std::optional<std::string> active_token() {
    auto current = security->current();
    if (!current) return std::nullopt;
    return current->session_token;
  }
  std::size_t log_size() { return log->snapshot().size(); }
  // A count beyond the end of the log is cut to its size, so the result is then empty and no
  // iterator runs past the end.
  std::vector<fellgrove::LogEntry> lines_after(std::size_t count) {
    auto all = log->snapshot();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(count, all.size())), all.end()};
  }
  // Exactly one line since `count`: `label` then " completed in " and the time at info, or
  // " failed in ", the time, ": " and `error` at error.
  void expect_timing_line(std::size_t count, std::string_view label, std::string_view error = {}) {
    const auto lines = lines_after(count);
    // Exactly one line is demanded before its text is looked at; a second line for the same call
    // fails here too.
    ASSERT_EQ(lines.size(), 1u);
    // Puts a backslash before every character that has a meaning in a regular expression.
    // "[redacted-email]" becomes "\[redacted-email\]"; left as it is, the brackets would match
    // just one character out of the set.
    const std::string pattern = std::regex_replace(std::string(label), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    if (error.empty()) {
      EXPECT_EQ(lines[0].level, LogLevel::Info);
      // The whole message has to match, so nothing may follow the time, which has three decimals.
      EXPECT_TRUE(std::regex_match(lines[0].message, std::regex(pattern + R"( completed in \d+\.\d{3} ms)")))
          << lines[0].message;
    } else {
      EXPECT_EQ(lines[0].level, LogLevel::Error);
      EXPECT_TRUE(std::regex_match(lines[0].message, std::regex(pattern + R"( failed in \d+\.\d{3} ms: .*)")))
          << lines[0].message;
      // The error is compared as plain text and so needs no escaping; the pattern above only fixes
      // what stands before it.
      EXPECT_TRUE(lines[0].message.ends_with(": " + std::string(error))) << lines[0].message;
    }
  }
  void expect_no_password_logged() {
    // Goes through the whole log and not only the last call's line, so it is best called at the
    // end of a test.
    for (const auto& line : log->snapshot()) EXPECT_EQ(line.message.find(kPassword), std::string::npos) << line.message;
  }
};

TEST_F(Accounts, TheFirstAccountOnAFreshStoreSeedsOnceAndSetsTheMark) {
  std::size_t before = log_size();
  Reply r = call_seeded("create_local_user", person("Ada@Example.org"));
  ASSERT_TRUE(r.ok) << r.body;
  // The quotes belong to the reply: a text is answered as a JSON string.
  EXPECT_EQ(r.body, R"("User created successfully")");
  EXPECT_EQ(seed.runs, 1);
  // The mark is what keeps the second creation below from seeding again.
  EXPECT_EQ(mark(), "true");
  expect_timing_line(before, "Local account creation: [redacted-email]");

  before = log_size();
  // A null reminder is accepted like an absent one.
  r = call_seeded("create_local_user", person("bea@example.org", {{"pinReminder", nullptr}}));
  ASSERT_TRUE(r.ok) << r.body;
  EXPECT_EQ(seed.runs, 1);
  expect_timing_line(before, "Local account creation: [redacted-email]");
  expect_no_password_logged();
}

TEST_F(Accounts, AFailedCreationOnAFreshStoreLeavesTheContentAndNoMarkSoTheNextOneSeedsAgain) {
  const std::size_t before = log_size();
  // Two spaces count as an empty name. The refusal comes after the seed has run, which is why the
  // run count below is 1.
  Reply r = call_seeded("create_local_user", person("ada@example.org", {{"name", "  "}}));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, "Validation error: Name cannot be empty");
  expect_timing_line(before, "Local account creation: [redacted-email]", "Validation error: Name cannot be empty");
  EXPECT_EQ(seed.runs, 1);
  // The mark is written only after a successful creation, so a failed one leaves the store open to
  // another seed.
  EXPECT_EQ(mark(), std::nullopt);
  ASSERT_TRUE(call_seeded("create_local_user", person("ada@example.org", {{"pinReminder", "blue"}})).ok);
  // The second run comes from the missing mark, not from missing content.
  EXPECT_EQ(seed.runs, 2);
  EXPECT_EQ(mark(), "true");
}

TEST_F(Accounts, SeedAndMarkFailuresAnswerTheirOwnTexts) {
  seed.seed_fails = fellgrove::CoreError::storage("disk full");
  Reply r = call_seeded("create_local_user", person("ada@example.org"));
  // The seed's error is put behind a text of its own, which tells it apart from a failure to write
  // the mark.
  EXPECT_EQ(r.body, "Failed to initialize local product content: Storage error: disk full");
  // The seed runs before the account is created, so its failure leaves no user behind.
  EXPECT_TRUE(access->list_elements_by_type("User")->empty());
  // Cleared so that the next call gets past the seed and fails at the mark instead.
  seed.seed_fails.reset();

  // A mark that cannot be written: the account stays.
  fellgrove::testing::FaultyStore read_only(*access, [](std::string_view op, const fellgrove::Element*) {
    // Only the writing of metadata fails; for other operations the empty answer lets the call
    // through to the real store.
    return op == "set_meta" ? std::optional(fellgrove::CoreError::storage("read-only")) : std::nullopt;
  });
  // The mark is written through the seed's store, so pointing it at the faulty one is enough to
  // make just that step fail.
  seed.store = &read_only;
  r = call_seeded("create_local_user", person("ada@example.org"));
  EXPECT_EQ(r.body, "Failed to finalize local product initialization: Storage error: read-only");
  EXPECT_EQ(access->list_elements_by_type("User")->size(), 1u);
}

TEST_F(Accounts, RefusedArgumentsRunNothingAndLogNothing) {
  // Each pair is the expected text and the arguments that cause it: a required key that is
  // missing, and an optional one of the wrong type.
  const std::pair<std::string_view, json> cases[] = {
      {"invalid args `phone` for command `create_local_user`: command create_local_user missing required key phone",
       {{"name", "Ada"}, {"email", "ada@example.org"}, {"password", kPassword}}},
      {"invalid args `pinReminder` for command `create_local_user`: invalid type: integer `4`, expected a string",
       person("ada@example.org", {{"pinReminder", 4}})},
  };
  const std::size_t before = log_size();
  for (const auto& [text, args] : cases) {
    Reply r = call_seeded("create_local_user", args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.body, text);
  }
  // A PIN sent as a number is refused and not converted, since the text form is what gets checked.
  EXPECT_EQ(call("login_acim_user", {{"pin", 2468}}).body,
            "invalid args `pin` for command `login_acim_user`: invalid type: integer `2468`, expected a string");
  EXPECT_EQ(call("logout_local_user").body,
            "invalid args `sessionToken` for command `logout_local_user`: command logout_local_user missing required "
            "key sessionToken");
  // Compared with the count from before the calls, because the setup step may have written lines
  // of its own.
  EXPECT_EQ(log_size(), before);
  EXPECT_EQ(seed.runs, 0);
}

TEST_F(Accounts, LoginInstallsTheNewSessionAndAWrongPasswordLeavesTheActiveOne) {
  fellgrove::testing::create_fast_account(*access, "Ada", "ada@example.org", kPassword);
  fellgrove::testing::create_fast_account(*access, "Bea", "bea@example.org", kPassword);
  std::size_t before = log_size();
  Reply a = call("login_local_user", {{"email", " ADA@example.org "}, {"password", kPassword}});
  ASSERT_TRUE(a.ok) << a.body;
  const std::string token_a = json::parse(a.body);
  EXPECT_EQ(token_a.size(), 36u);
  EXPECT_EQ(active_token(), token_a);
  // The label holds the argument as sent; the log masks the word that is the e-mail.
  expect_timing_line(before, "Local login: email=' [redacted-email] '");

  before = log_size();
  Reply wrong = call("login_local_user", {{"email", "bea@example.org"}, {"password", "not it"}});
  EXPECT_EQ(wrong.body, "Security error: Invalid email or password");
  // Without spaces inside the quotes the word that holds the address also takes in the text email=
  // and the quotes, so the mask replaces all of it. That is why this label looks different from
  // the one above.
  expect_timing_line(before, "Local login: [redacted-email]", "Security error: Invalid email or password");
  // A failed login must not sign out whoever is signed in.
  EXPECT_EQ(active_token(), token_a);

  // Bea signs in: Ada's token no longer passes the session check.
  Reply b = call("login_local_user", {{"email", "bea@example.org"}, {"password", kPassword}});
  ASSERT_TRUE(b.ok) << b.body;
  // There is one active session at a time, so Bea's login alone is enough to make Ada's token
  // invalid.
  EXPECT_EQ(call("get_user_settings", {{"sessionToken", token_a}}).body, "Security error: Invalid session token");
  EXPECT_TRUE(call("get_user_settings", {{"sessionToken", json::parse(b.body)}}).ok);
  expect_no_password_logged();
}

TEST_F(Accounts, ALoginWhoseSettingsSyncFailsAnswersTheSyncTextAndInstallsNothing) {
  fellgrove::testing::create_fast_account(*access, "Ada", "ada@example.org", kPassword);
  // The login skips settings it cannot list; the sync after it fails on the same listing.
  fellgrove::testing::FaultyStore no_listing(*access, [](std::string_view op, const fellgrove::Element*) {
    // Just the listing by owner fails; reading the account and checking the password still work.
    return op == "list_by_owner" ? std::optional(fellgrove::CoreError::storage("busy")) : std::nullopt;
  });
  auto taken = CommandCall::take(row("login_local_user"), {{"email", "ada@example.org"}, {"password", kPassword}},
                                 *states, nullptr);
  ASSERT_TRUE(taken);
  // Called directly because a registered row would use the real store. No session check runs and
  // no timing line is written on this way.
  CommandResult r = login_local_user(no_listing, *security, *settings, *taken);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Failed to sync user settings IAM structure: Storage error: busy");
  // The session may become active only after the sync, so a failure there leaves nobody signed in.
  EXPECT_EQ(active_token(), std::nullopt);

  // The reader account exists and is signed out; its next bootstrap fails in the sync.
  Reply booted = call_seeded("bootstrap_acim_user");
  ASSERT_TRUE(booted.ok) << booted.body;
  // Signed out again, since otherwise the empty active session expected at the end would prove
  // nothing.
  ASSERT_TRUE(security->clear_if(json::parse(booted.body).get<std::string>()));
  r = bootstrap_acim_user(no_listing, *security, *settings, seed.hooks(), fellgrove::AppConfig{},
                          fellgrove::testing::kFastCosts);
  ASSERT_FALSE(r);
  // The bootstrap passes the sync's error on as it is, while the login above puts a text of its
  // own in front.
  EXPECT_EQ(r.error(), "Storage error: busy");
  EXPECT_EQ(active_token(), std::nullopt);
}

TEST_F(Accounts, LogoutEndsOnlyTheCheckedSession) {
  fellgrove::testing::create_fast_account(*access, "Ada", "ada@example.org", kPassword);
  const std::string token = json::parse(call("login_local_user", {{"email", "ada@example.org"}, {"password", kPassword}}).body);

  std::size_t before = log_size();
  // A well-formed token that belongs to no session: it is refused by the check before the logout
  // body runs.
  Reply other = call("logout_local_user", {{"sessionToken", "00000000-0000-4000-8000-000000000000"}});
  EXPECT_EQ(other.body, "Security error: Invalid session token");
  expect_timing_line(before, "Local logout", "Security error: Invalid session token");
  // The refused logout leaves the active session as it was.
  EXPECT_EQ(active_token(), token);

  before = log_size();
  Reply out = call("logout_local_user", {{"sessionToken", token}});
  ASSERT_TRUE(out.ok) << out.body;
  EXPECT_EQ(out.body, "null");
  expect_timing_line(before, "Local logout");
  EXPECT_EQ(active_token(), std::nullopt);
  // Logging out also removes the stored session element and does not only clear the active state.
  EXPECT_EQ(*access->find_element_by_topic("Session", token), std::nullopt);
  // With nobody signed in the text is a different one from that for a wrong token.
  EXPECT_EQ(call("logout_local_user", {{"sessionToken", token}}).body, "Security error: User not authenticated");
}

TEST_F(Accounts, ALogoutLeavesASessionInstalledAfterItsCheck) {
  fellgrove::testing::create_fast_account(*access, "Ada", "ada@example.org", kPassword);
  fellgrove::testing::create_fast_account(*access, "Bea", "bea@example.org", kPassword);
  const std::string ada = json::parse(call("login_local_user", {{"email", "ada@example.org"}, {"password", kPassword}}).body);
  // Ada's logout has passed its check when Bea signs in.
  auto logout = CommandCall::take(row("logout_local_user"), {{"sessionToken", ada}}, *states, nullptr);
  ASSERT_TRUE(logout);
  // Runs the check by hand and keeps its result, which fixes the moment between check and body
  // that a call through run would pass over at once.
  auto checked = require_session_check()(*states, ada);
  ASSERT_TRUE(checked);
  logout->set_session(std::move(*checked));
  // Bea's session now replaces Ada's as the active one, while Ada's logout still carries the
  // session it was given.
  const std::string bea = json::parse(call("login_local_user", {{"email", "bea@example.org"}, {"password", kPassword}}).body);
  CommandResult r = logout_local_user(*logout);
  ASSERT_TRUE(r) << r.error();
  // The body may clear only the session it was checked for. Clearing whatever is active would sign
  // Bea out here.
  EXPECT_EQ(active_token(), bea);
  // Ada's stored session is gone all the same, although it was no longer the active one.
  EXPECT_EQ(*access->find_element_by_topic("Session", ada), std::nullopt);
}

TEST_F(Accounts, BootstrapOnAFreshStoreSeedsCreatesTheReaderAndSignsItIn) {
  std::size_t before = log_size();
  Reply r = call_seeded("bootstrap_acim_user");
  ASSERT_TRUE(r.ok) << r.body;
  const std::string first = json::parse(r.body);
  EXPECT_EQ(first.size(), 36u);
  EXPECT_EQ(active_token(), first);
  EXPECT_EQ(seed.runs, 1);
  EXPECT_EQ(mark(), "true");
  expect_timing_line(before, "Bootstrap Solvenar App ACIM local reader");
  // The reader's settings exist, the product's own among them.
  Reply settings_reply = call("get_user_settings", {{"sessionToken", first}});
  ASSERT_TRUE(settings_reply.ok) << settings_reply.body;
  // The setting comes from the definition put into the contract in SetUp.
  EXPECT_TRUE(json::parse(settings_reply.body).contains("LastACIMLocation"));

  // Again: no seed, no second account, a new token that replaces the first.
  r = call_seeded("bootstrap_acim_user");
  ASSERT_TRUE(r.ok) << r.body;
  // Each bootstrap signs in anew and does not hand back the running session's token.
  EXPECT_NE(json::parse(r.body).get<std::string>(), first);
  EXPECT_EQ(seed.runs, 1);
  // The existing reader account is found and used again.
  EXPECT_EQ(access->list_elements_by_type("User")->size(), 1u);
  EXPECT_EQ(call("get_user_settings", {{"sessionToken", first}}).body, "Security error: Invalid session token");
}

TEST_F(Accounts, BootstrapsAtOnceThroughTheProductsSeedLeaveOneReaderAccount) {
  // The registered road with the product's own seed and lock; only the derivation is cheaper.
  CommandSpec spec = row("bootstrap_acim_user");
  spec.body = [](CommandCall& c) -> CommandResult {
    Accounts& f = *g_fixture;
    // Fetches the contract inside the body, so the calls share the product's seed hooks and not
    // the fixture's recording seed.
    auto contract = boot_contract_access(*f.storage, c);
    if (!contract) return command_error(contract.error());
    return bootstrap_acim_user(*f.access, *f.security, *f.settings, contract->seed, fellgrove::AppConfig{},
                               fellgrove::Argon2Costs{8192, 1, 1});
  };
  constexpr int kCount = 8;
  // One slot for each thread, sized beforehand, so the threads write without a lock and the list
  // never moves.
  std::vector<Reply> replies(kCount);
  // Holds every thread back until all eight have arrived, so that the bootstraps really overlap.
  std::latch start(kCount);
  {
    // The threads join when this inner block ends, which is why the replies can be read after it.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kCount; ++i) {
      // The index is captured by value, because the loop changes it while the threads are running.
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        replies[i] = run(spec, json::object());
      });
    }
  }
  for (const Reply& r : replies) EXPECT_TRUE(r.ok) << r.body;
  // Exactly one address: two calls that both found no reader must not each create one.
  EXPECT_EQ(*fellgrove::list_human_user_emails(*access), std::vector<std::string>{std::string(kReaderEmail)});
  EXPECT_EQ(mark(), "true");
}

TEST_F(Accounts, BootstrapAfterAPersonsFirstAccountCreatesTheReaderWithoutSeeding) {
  ASSERT_TRUE(call_seeded("create_local_user", person("ada@example.org")).ok);
  ASSERT_EQ(seed.runs, 1);
  ASSERT_TRUE(call_seeded("bootstrap_acim_user").ok);
  // The mark set with Ada's account holds for the bootstrap too, so the content is not seeded a
  // second time.
  EXPECT_EQ(seed.runs, 1);
  EXPECT_EQ(*fellgrove::list_human_user_emails(*access),
            (std::vector<std::string>{"ada@example.org", std::string(kReaderEmail)}));
}

TEST_F(Accounts, TheRegisteredReaderCommandsUseTheConfiguredPin) {
  // Supplies the configured PIN, so the test does not have to spell it out.
  const fellgrove::AppConfig config;
  std::size_t before = log_size();
  // Before the first bootstrap there is no reader account, and the text is the same as for a wrong
  // password, so it does not tell the two apart.
  Reply absent = call("login_acim_user", {{"pin", config.reader_account_pin}});
  EXPECT_EQ(absent.body, "Security error: Invalid email or password");
  expect_timing_line(before, "Renew Solvenar App ACIM local session", "Security error: Invalid email or password");
  EXPECT_EQ(active_token(), std::nullopt);

  Reply boot = call("bootstrap_acim_user");
  ASSERT_TRUE(boot.ok) << boot.body;
  EXPECT_EQ(mark(), "true");  // the product's own seed ran on the fresh store
  const std::string booted = json::parse(boot.body);

  // A letter among digits, too many digits, nothing at all, and a text outside ASCII: only plain
  // digits count.
  for (const char* pin : {"24a8", "12345", "", "\xEF\xBC\x92\xEF\xBC\x94\xEF\xBC\x96\xEF\xBC\x98"}) {
    SCOPED_TRACE(pin);
    before = log_size();
    Reply r = call("login_acim_user", {{"pin", pin}});
    // Refused by its form and not compared with the account, hence a validation error and not the
    // security error above.
    EXPECT_EQ(r.body, "Validation error: Veyrith PIN must contain four digits");
    expect_timing_line(before, "Renew Solvenar App ACIM local session",
                       "Validation error: Veyrith PIN must contain four digits");
  }
  // None of the refused PINs has touched the session from the bootstrap.
  EXPECT_EQ(active_token(), booted);

  before = log_size();
  // A space before the PIN and a tab after it are accepted, so the ends are trimmed before the
  // digits are counted.
  Reply renewed = call("login_acim_user", {{"pin", " " + config.reader_account_pin + "\t"}});
  ASSERT_TRUE(renewed.ok) << renewed.body;
  EXPECT_EQ(active_token(), json::parse(renewed.body).get<std::string>());
  expect_timing_line(before, "Renew Solvenar App ACIM local session");
  // A timing line's figure ("... completed in 2468.394 ms") may hold the PIN's digits by chance.
  const std::regex figure(R"( in [0-9]+\.[0-9]+ ms)");
  for (const auto& line : log->snapshot()) {
    // Only the time is blanked out; the rest of the line, label and error included, is still
    // searched.
    const std::string text = std::regex_replace(line.message, figure, " in _ ms");
    EXPECT_EQ(text.find(config.reader_account_pin), std::string::npos) << line.message;
  }
}

}  // namespace
}  // namespace solvenar
