#include "commands/system/boot_commands.hpp"

#include <exception>
#include <future>
#include <map>
#include <string>

#include <fmt/format.h>

#include "boot/product_boot_contract_state.hpp"
#include "boot/yaml_file_listing.hpp"
#include "boot_elements/product_boot_contract.hpp"
#include "element/dimension_files.hpp"
#include "log/log_state.hpp"
#include "storage/storage_state.hpp"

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

}  // namespace

CommandResult start_boot_sequence_with(CommandCall& call, const fellgrove::BootHooks& hooks) {
  auto store = call.state<fellgrove::StorageState>(state_key::storage);
  if (!store) return command_error(store.error());
  auto log = call.state<fellgrove::LogState>(state_key::log);
  if (!log) return command_error(log.error());
  // The managed contract and its lock; a fresh contract when none is managed.
  auto managed = call.registry().find<fellgrove::ProductBootContractState>(state_key::product_boot_contract);
  if (!managed) managed = std::make_shared<fellgrove::ProductBootContractState>(product_boot_contract());

  ShellEventSink sink(call.shell());
  std::expected<void, std::string> outcome;
  try {
    auto job = std::async(std::launch::async, [&] {
      auto held = managed->serialise_boot_work();
      return fellgrove::run_boot_sequence(sink, *store, **log, managed->shared_contract(), hooks);
    });
    outcome = job.get();
  } catch (const std::exception& failure) {
    outcome = std::unexpected(worker_failure_text(failure.what()));
    fellgrove::append_log(**log, fellgrove::LogLevel::Error, outcome.error());
  }
  if (!outcome) return command_error(std::move(outcome.error()));
  return nullptr;
}

CommandResult start_boot_sequence(CommandCall& call) {
  return start_boot_sequence_with(call, fellgrove::default_boot_hooks());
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

constexpr CommandSpec kRows[] = {
    {.name = "get_yaml_files", .body = get_yaml_files},
    {.name = "start_boot_sequence", .states = kStorageAndLog, .body = start_boot_sequence},
};
}  // namespace

std::span<const CommandSpec> product_boot_commands() { return kRows; }

}  // namespace solvenar
