#pragma once
// start_boot_sequence: runs the engine's boot sequence on a thread of its own, sending its
// progress events to every page through the shell, and answers null or the sequence's error
// text; it is serialised with the one-time local seed through productBootContractState. The
// command's task waits for that thread without holding its worker, so other commands answer
// while a boot runs.
// get_yaml_files: the definition files of the product's dimensions, the built-in ones with the
// run-time definitions folder's files (developer builds only) laid over them. Neither runs the
// session check or writes a timing line.

#include <filesystem>
#include <optional>
#include <span>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "boot/boot_sequence.hpp"
#include "commands/command_call.hpp"

namespace solvenar {

asio::awaitable<CommandResult> start_boot_sequence(CommandCall& call);
// The same with the sequence's pauses, output and endpoint step given.
asio::awaitable<CommandResult> start_boot_sequence_with(CommandCall& call, fellgrove::BootHooks hooks);

CommandResult get_yaml_files(CommandCall& call);
// The reply of get_yaml_files over the given definitions folder: [{"name","contents"}] in byte
// order of the name.
nlohmann::ordered_json yaml_files_reply(const std::optional<std::filesystem::path>& definitions_folder);

std::span<const CommandSpec> product_boot_commands();

}  // namespace solvenar
