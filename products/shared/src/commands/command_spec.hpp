#pragma once
// One row of the command registry: everything the program knows about a command at build time.
// The dispatcher, the permission manifest and the front end's constants are all derived from
// these rows, so a command exists everywhere or nowhere. Adding a command is adding one row and
// its body function.

#include <expected>
#include <span>
#include <string>
#include <utility>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/core_error.hpp"

namespace solvenar {

class CommandCall;

// The JSON type an argument must have. `optional` arguments accept a missing key or null.
enum class ArgType { Text, Integer, Boolean, Any, TextList, IntegerList, ByteList };

// Reads an argument that must form a record: empty when `value` reads cleanly, else the JSON
// reader's message. Runs when the arguments are taken, so a refused record runs nothing.
using ArgReader = std::string (*)(const nlohmann::json& value);

struct ArgSpec {
  std::string_view key{};  // camelCase, as the page sends it
  ArgType type = ArgType::Text;
  bool optional = false;
  ArgReader read = nullptr;  // checked after the type, on a present non-null value or a required null
};

// The managed state keys, as commands declare them.
namespace state_key {
inline constexpr std::string_view storage = "storageState";
inline constexpr std::string_view journal_http = "journalHttpState";
inline constexpr std::string_view interview = "interviewState";
inline constexpr std::string_view security = "securityState";
inline constexpr std::string_view product_user_settings = "productUserSettingsState";
inline constexpr std::string_view product_boot_contract = "productBootContractState";
inline constexpr std::string_view log = "logState";
}  // namespace state_key

// What a command answers: its result as JSON (null for a command without a result; keys keep
// their written order) or its one error text, exactly as the page receives it.
using CommandResult = std::expected<nlohmann::ordered_json, std::string>;

// An engine error becomes its display text ("Security error: ..."); a text stays as it is.
inline std::unexpected<std::string> command_error(const fellgrove::CoreError& error) {
  return std::unexpected(fellgrove::fmt_core_error(error));
}
inline std::unexpected<std::string> command_error(std::string text) { return std::unexpected(std::move(text)); }

// The body of a command: reads its states, arguments and session from the call.
using CommandBody = CommandResult (*)(CommandCall& call);

struct CommandSpec {
  std::string_view name{};                     // snake_case, matched exactly
  std::span<const std::string_view> states{};  // taken in this order
  std::span<const ArgSpec> args{};             // taken in this order
  bool session = false;                      // runs the session check on "sessionToken"
  // The activity label of the timing line; "{key}" is replaced by that text argument as
  // received. Empty: the command writes no timing line.
  std::string_view label{};
  CommandBody body = nullptr;

  bool timed() const { return !label.empty(); }
};

}  // namespace solvenar
