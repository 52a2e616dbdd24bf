// start_boot_sequence and get_yaml_files: their rows, the events a run sends through the shell,
// a failing worker, and the definition files laid over the built-in ones.

#include "commands/system/boot_commands.hpp"

#include <atomic>
#include <fstream>
#include <future>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <gtest/gtest.h>

#include "boot/product_boot_contract_state.hpp"
#include "boot/tests/boot_fixture.hpp"
#include "boot_elements/product_boot_contract.hpp"
#include "commands/tests/recording_shell.hpp"
#include "lib/command_registry.hpp"
#include "lib/dispatcher.hpp"
#include "lib/runtime.hpp"

namespace solvenar {
namespace {

// The fixture keeps one boot store, log, state registry, recording shell and set of recorded hooks
// for the length of a test. A test changes a hook, calls start(), then reads the reply, the
// shell's events and the log. Nothing is cleared between two start() calls, so events and log
// entries add up over a test.
struct BootCommand : ::testing::Test {
  fellgrove::testing::BootStore store;
  std::shared_ptr<fellgrove::LogState> log = fellgrove::new_log_state();
  StateRegistry states;
  testing::RecordingShell shell;
  fellgrove::testing::RecordedHooks recorded;

  // The registry hands out states by key, so the store, the boot contract and the log are put in
  // before any call is taken. The log is also kept as a field so that tests can read what a run
  // wrote.
  BootCommand() {
    states.manage(std::string(state_key::storage), store.store());
    auto contract = fellgrove::new_boot_contract(product_required_dimensions(), {});
    states.manage(std::string(state_key::product_boot_contract),
                  std::make_shared<fellgrove::ProductBootContractState>(std::move(contract)));
    states.manage(std::string(state_key::log), log);
  }

  // Runs one boot to its end on a private loop. run() returns once the loop has no work left, so
  // the coroutine may capture these locals by reference. A detached coroutine drops an exception
  // that leaves it; the result then stays empty and the fallback error text is answered instead.
  CommandResult start() {
    auto call = CommandCall::take(*command_registry().find("start_boot_sequence"), nlohmann::json::object(), states,
                                  &shell);
    EXPECT_TRUE(call.has_value());
    asio::io_context loop;
    std::optional<CommandResult> result;
    asio::co_spawn(loop, [&]() -> asio::awaitable<void> { result = co_await start_boot_sequence_with(*call, recorded.hooks); },
                   asio::detached);
    loop.run();
    return result ? std::move(*result) : command_error(std::string("the boot never answered"));
  }

  // Compares the event's name only, over everything the shell has recorded since the test began.
  std::size_t count(std::string_view event) {
    return static_cast<std::size_t>(std::count_if(shell.events.begin(), shell.events.end(),
                                                  [&](const auto& e) { return e.first == event; }));
  }
};

// The states are compared as sequences, so their order in the row counts too. Both rows must stay
// without arguments, session check and timing line.
TEST(BootCommandRows, MatchTheCommandTable) {
  const CommandSpec* boot = command_registry().find("start_boot_sequence");
  ASSERT_NE(boot, nullptr);
  EXPECT_EQ(std::vector<std::string_view>(boot->states.begin(), boot->states.end()),
            (std::vector<std::string_view>{"storageState", "logState"}));
  EXPECT_TRUE(boot->args.empty());
  EXPECT_FALSE(boot->session);
  EXPECT_FALSE(boot->timed());
  const CommandSpec* yaml = command_registry().find("get_yaml_files");
  ASSERT_NE(yaml, nullptr);
  EXPECT_TRUE(yaml->states.empty());
  EXPECT_TRUE(yaml->args.empty());
  EXPECT_FALSE(yaml->session);
  EXPECT_FALSE(yaml->timed());
}

TEST_F(BootCommand, AnswersNullAndSendsEveryEventThroughTheShellOnEachCall) {
  auto first = start();
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_TRUE(first->json().is_null());
  EXPECT_EQ(count("engine_init_step"), 12u);
  // Seven dimensions, then the settings' structure and the settings (after any endpoints).
  EXPECT_GE(count("engine_init_element"), 7u + 2u);
  // Five events follow the last element's, so it sits sixth from the end: with 30 events it would
  // be index 24. Adding or removing an event after the elements moves this index.
  const auto& last_element = shell.events[shell.events.size() - 6].second;
  // Comparing the dumped text fixes the order of the keys as well as their values. The icon is
  // copied from the event itself, so its value is left open.
  EXPECT_EQ(last_element.dump(),
            R"({"step_id":"elements","element_type":"SystemSetting","element_id":"SystemSetting",)"
            R"("label":"SystemSetting","icon":)" + nlohmann::json(last_element["icon"]).dump() +
                R"(,"status":"loaded"})");
  EXPECT_TRUE(log->snapshot().back().message.starts_with("Boot sequence completed successfully in "));

  ASSERT_TRUE(start().has_value());
  // The shell still holds the first run's 12 steps, so a second full run brings the count to 24.
  EXPECT_EQ(count("engine_init_step"), 24u);
}

TEST_F(BootCommand, AFailedRunAnswersItsTextAndAFailedWorkerItsOwn) {
  // This failure comes back as a status, the ordinary way for a step to fail. The reply must end
  // with the step's text, and the same full text must be the last log entry.
  recorded.hooks.ensure_endpoints = [](fellgrove::StorageState&) -> fellgrove::Status {
    return fellgrove::fail(fellgrove::CoreError::storage("disk full"));
  };
  auto failed = start();
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().ends_with(": Failed to ensure embedded API endpoint Elements: Storage error: disk full"))
      << failed.error();
  EXPECT_EQ(log->snapshot().back().message, failed.error());

  // This failure is an exception thrown inside the boot's job. It must be caught there and turned
  // into a reply with its own prefix. The endpoint hook set above still fails, but the pause
  // throws before that failure can end the run.
  recorded.hooks.pause = [](std::chrono::milliseconds) { throw std::runtime_error("the pool was stopped"); };
  auto broken = start();
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error(), "Boot sequence worker failed: the pool was stopped");
  EXPECT_EQ(log->snapshot().back().message, broken.error());
  EXPECT_EQ(log->snapshot().back().level, fellgrove::LogLevel::Error);
}

// What the boot's job held (here a probe in its hooks) is let go before its outcome goes back to
// the task: after that the executor may run out of work and its context end (the window's
// runtime, whose strand an HTTP client in the hooks holds), so nothing of the job may be left.
TEST_F(BootCommand, WhatTheJobHeldIsLetGoBeforeTheTaskIsAnswered) {
  struct Probe {
    const std::atomic<bool>* answered;
    std::atomic<int>* seen;  // 0 still alive, 1 let go before the answer, 2 after it
    ~Probe() { seen->store(answered->load() ? 2 : 1); }
  };
  // The probe keeps plain pointers to both flags, so they are declared before the hooks that own
  // it and outlive them. They are atomic because the job and the loop run on different threads.
  std::atomic<bool> answered{false};
  std::atomic<int> seen{0};
  fellgrove::BootHooks hooks = recorded.hooks;
  hooks.index_loaded_elements = [probe = std::make_shared<Probe>(Probe{&answered, &seen})](
                                    fellgrove::StorageState&) -> fellgrove::Status { return {}; };
  auto call = CommandCall::take(*command_registry().find("start_boot_sequence"), nlohmann::json::object(), states,
                                &shell);
  ASSERT_TRUE(call.has_value());
  asio::io_context loop;
  asio::co_spawn(
      loop,
      [&]() -> asio::awaitable<void> {
        // The hooks are moved, not copied, so ownership of the probe goes to the command.
        auto result = co_await start_boot_sequence_with(*call, std::move(hooks));
        EXPECT_TRUE(result.has_value());
        answered.store(true);
      },
      asio::detached);
  loop.run();
  EXPECT_EQ(seen.load(), 1);
}

// The boot below pauses until the test lets it go on.
fellgrove::BootHooks* g_boot_hooks = nullptr;

// The body receives nothing but the call, so the hooks reach it through the global, which must be
// set before the command runs. They are passed on as a copy.
asio::awaitable<CommandResult> held_boot(CommandCall& call) { co_return co_await start_boot_sequence_with(call, *g_boot_hooks); }

TEST_F(BootCommand, WithOneWorkerAnotherCommandAnswersWhileABootRuns) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Each pause blocks until the promise is set, and after that returns at once. A shared future
  // can be copied with the hook and waited on many times.
  recorded.hooks.pause = [released](std::chrono::milliseconds) { released.wait(); };
  struct ReleaseOnExit {
    std::promise<void>& release;
    // A promise can be set only once, and a second set_value would throw out of the destructor and
    // end the program. The normal path therefore marks the release as done.
    bool done = false;
    ~ReleaseOnExit() {
      if (!done) release.set_value();
    }
  } release_on_exit{release};
  g_boot_hooks = &recorded.hooks;
  // A copy of the row takes the replaced body, so the program's registry keeps its own.
  CommandSpec boot = *command_registry().find("start_boot_sequence");
  boot.async_body = held_boot;
  const CommandSpec& other = *command_registry().find("get_yaml_files");

  Runtime runtime(1, 1);
  auto booted = asio::co_spawn(runtime.workers(), run_command_async(boot, nlohmann::json::object(), states, &shell, {}),
                               asio::use_future);
  auto answered = asio::co_spawn(runtime.workers(),
                                 run_command_async(other, nlohmann::json::object(), states, &shell, {}),
                                 asio::use_future);
  // Generous: a worker held by the boot would never answer at all.
  ASSERT_EQ(answered.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_TRUE(answered.get().ok);
  // The boot must still be waiting when the other reply is in; otherwise that reply might only
  // have come after the boot had ended.
  EXPECT_EQ(booted.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  release.set_value();
  release_on_exit.done = true;
  ASSERT_EQ(booted.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  const Reply reply = booted.get();
  EXPECT_TRUE(reply.ok) << reply.body;
  // The pointer leads into the fixture, which ends with this test.
  g_boot_hooks = nullptr;
}

TEST(YamlFilesCommand, WithoutAFolderAnswersTheSevenBuiltInFilesByName) {
  const auto reply = yaml_files_reply(std::nullopt);
  std::vector<std::string> names;
  for (const auto& file : reply) names.push_back(file["name"]);
  // In byte order capitals compare before small letters, so "APIs.YAML" comes first.
  EXPECT_EQ(names, (std::vector<std::string>{"APIs.YAML", "Content.yaml", "IAM.YAML", "Orlendel.YAML",
                                             "Settings.YAML", "Users.YAML", "Veyrith.YAML"}));
  EXPECT_EQ(reply[0].begin().key(), "name");
  EXPECT_FALSE(reply[0]["contents"].get<std::string>().empty());
}

TEST(YamlFilesCommand, FolderFilesReplaceBuiltInOnesOfExactlyTheirNameOrJoinThem) {
  fellgrove::testing::TempFolder folder;
  for (const char* name : {"Users.YAML", "users.yaml", "Notes.yaml", "Users.txt"}) {
    std::ofstream(folder.path() / name) << "from: " << name << "\n";
  }
  const auto reply = yaml_files_reply(folder.path());
  std::map<std::string, std::string> files;
  for (const auto& file : reply) files[file["name"]] = file["contents"];
  // Seven built-in files, with Users.YAML replaced and users.yaml added, make eight. The two names
  // differ only in case, so the folder needs a case-sensitive file system. The size is checked
  // before the lookups below, because operator[] adds a missing key.
  EXPECT_EQ(files.size(), 8u);
  EXPECT_EQ(files["Users.YAML"], "from: Users.YAML\n");
  EXPECT_EQ(files["users.yaml"], "from: users.yaml\n");
  EXPECT_FALSE(files.contains("Notes.yaml"));
  EXPECT_FALSE(files.contains("Users.txt"));
}

}  // namespace
}  // namespace solvenar
