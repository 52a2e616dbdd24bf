#include "commands/system/boot_commands.hpp"

#include <exception>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include <asio/async_result.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <fmt/format.h>

#include "boot/product_boot_contract_state.hpp"
#include "boot/yaml_file_listing.hpp"
#include "book_reader/section_index.hpp"
#include "boot_elements/product_boot_contract.hpp"
#include "commands/partner/partner_calls.hpp"
#include "element/dimension_files.hpp"
#include "log/log_state.hpp"
#include "storage/storage_state.hpp"
#include "support/free_memory.hpp"

namespace solvenar {

namespace {

// The boot events go to every page through the shell.
class ShellEventSink final : public fellgrove::BootEventSink {
 public:
  explicit ShellEventSink(ShellHandle* shell) : shell_(shell) {}
  std::expected<void, std::string> emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    if (shell_ == nullptr) return std::unexpected(std::string("no window to receive the event"));
    shell_->emit(event, payload);
    return {};
  }

 private:
  ShellHandle* shell_;
};

std::string worker_failure_text(std::string_view reason) {
  return fmt::format("Boot sequence worker failed: {}", reason);
}

using BootOutcome = std::expected<void, std::string>;

// Runs `job` on a thread of its own and resumes the awaiting task with its outcome on the task's
// executor; the task's worker is free meanwhile. The executor counts the job as outstanding work
// until the outcome is posted back, and the job is destroyed before that: once the outcome is
// posted, the executor may run out of work and its context end, which what the job holds (an
// HTTP client's strand on that context) must not outlive.
template <class Job>
asio::awaitable<BootOutcome> on_own_thread(Job job) {
  auto executor = co_await asio::this_coro::executor;
  // Named, not built in the co_await: GCC 12 destroys such temporaries twice.
  auto initiate = [executor, job = std::move(job)](auto handler) mutable {
    struct Pending {
      decltype(handler) resume;
      std::optional<Job> job;
    };
    // Shared with the thread, so the handler survives a thread that could not start.
    auto pending = std::make_shared<Pending>(Pending{std::move(handler), std::move(job)});
    auto tracked = asio::prefer(executor, asio::execution::outstanding_work.tracked);
    auto finish = [tracked, pending](BootOutcome outcome) mutable {
      asio::post(tracked, [pending, outcome = std::move(outcome)]() mutable {
        std::move(pending->resume)(std::move(outcome));
      });
    };
    try {
      std::thread([pending, finish]() mutable {
        BootOutcome outcome;
        try {
          outcome = (*pending->job)();
        } catch (const std::exception& failure) {
          outcome = std::unexpected(worker_failure_text(failure.what()));
        }
        pending->job.reset();
        finish(std::move(outcome));
      }).detach();
    } catch (const std::exception& failure) {
      finish(std::unexpected(worker_failure_text(failure.what())));
    }
  };
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(BootOutcome)>(std::move(initiate),
                                                                                           asio::use_awaitable);
}

}  // namespace

asio::awaitable<CommandResult> start_boot_sequence_with(CommandCall& call, fellgrove::BootHooks hooks) {
  auto store = call.state<fellgrove::StorageState>(state_key::storage);
  if (!store) co_return command_error(store.error());
  auto log = call.state<fellgrove::LogState>(state_key::log);
  if (!log) co_return command_error(log.error());
  // The managed contract and its lock; a fresh contract when none is managed.
  auto managed = call.registry().find<fellgrove::ProductBootContractState>(state_key::product_boot_contract);
  if (!managed) {
    managed = std::make_shared<fellgrove::ProductBootContractState>(
        product_boot_contract(call.registry().configuration().values));
  }

  // The sequence sleeps between its steps (about 3.5 s in all): it runs on a thread of its own,
  // which takes and releases the contract's lock, while this task waits without its worker.
  auto job = [sink = ShellEventSink(call.shell()), store = *store, log = *log, managed,
              hooks = std::move(hooks)]() mutable {
    auto held = managed->serialise_boot_work();
    auto outcome = fellgrove::run_boot_sequence(sink, store, *log, managed->shared_contract(), hooks);
    fellgrove::return_free_memory();
    return outcome;
  };
  auto outcome = co_await on_own_thread(std::move(job));
  if (!outcome) {
    if (outcome.error().starts_with(worker_failure_text(""))) {
      fellgrove::append_log(**log, fellgrove::LogLevel::Error, outcome.error());
    }
    co_return command_error(std::move(outcome.error()));
  }
  co_return nullptr;
}

asio::awaitable<CommandResult> start_boot_sequence(CommandCall& call) {
  fellgrove::BootHooks hooks =
      fellgrove::default_boot_hooks(call.registry().configuration().boot, program_endpoint_registry(call));
  hooks.index_loaded_elements = fellgrove::refresh_section_index;
  co_return co_await start_boot_sequence_with(call, std::move(hooks));
}

nlohmann::ordered_json yaml_files_reply(const std::optional<std::filesystem::path>& definitions_folder) {
  const auto& dimensions = product_required_dimensions();
  std::map<std::string, std::string> by_name;
  for (const auto& file : fellgrove::embedded_yaml_files(dimensions)) {
    by_name.insert_or_assign(std::string(file.name), std::string(file.text));
  }
  for (auto& file : fellgrove::load_yaml_files(definitions_folder, dimensions)) {
    by_name.insert_or_assign(std::move(file.name), std::move(file.contents));
  }
  nlohmann::ordered_json reply = nlohmann::ordered_json::array();
  for (auto& [name, contents] : by_name) {
    nlohmann::ordered_json file;
    file["name"] = name;
    file["contents"] = std::move(contents);
    reply.push_back(std::move(file));
  }
  return reply;
}

CommandResult get_yaml_files(CommandCall&) { return yaml_files_reply(fellgrove::definitions_folder()); }

namespace {
constexpr std::string_view kStorageAndLog[] = {state_key::storage, state_key::log};

constexpr CommandSpec kProductBootCommands[] = {
    {.name = "get_yaml_files", .body = get_yaml_files},
    {.name = "start_boot_sequence", .states = kStorageAndLog, .async_body = start_boot_sequence},
};
}  // namespace

std::span<const CommandSpec> product_boot_commands() { return kProductBootCommands; }

}  // namespace solvenar
