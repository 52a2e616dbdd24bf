#pragma once
// One row of the command registry: everything the program knows about a command at build time.
// The dispatcher, the permission manifest and the front end's constants are all derived from
// these rows, so a command exists everywhere or nowhere. Adding a command is adding one row and
// its body function.

#include <expected>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <concepts>
#include <type_traits>
#include <string_view>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "support/core_error.hpp"

namespace solvenar {

class CommandCall;

// The JSON type an argument must have. `optional` arguments accept a missing key or null.
// Integer is signed 64-bit, Unsigned unsigned 64-bit.
enum class ArgType { Text, Integer, Unsigned, Boolean, Any, TextList, IntegerList, ByteList };

// Reads an argument that must form a record: empty when `value` reads cleanly, else the JSON
// reader's message. Runs when the arguments are taken, so a refused record runs nothing.
using ArgReader = std::string (*)(const nlohmann::json& value);

struct ArgSpec {
  std::string_view key{};  // camelCase, as the page sends it
  ArgType type = ArgType::Text;
  bool optional = false;
  ArgReader read = nullptr;  // checked after the type, on a present non-null value or a required null
};

// The managed state keys, as commands declare them. Code names a state by its constant; the key's
// text stands here alone. `partner_site` is the `PartnerSiteState` (its text names the program's
// one HTTP client, which that state holds).
namespace state_key {
inline constexpr std::string_view storage = "storageState";
inline constexpr std::string_view partner_site = "journalHttpState";
inline constexpr std::string_view interview = "interviewState";
inline constexpr std::string_view security = "securityState";
inline constexpr std::string_view product_user_settings = "productUserSettingsState";
inline constexpr std::string_view product_boot_contract = "productBootContractState";
inline constexpr std::string_view log = "logState";
}  // namespace state_key

// A command's result already written as JSON text (a record writer's output): sent to the page
// as it stands, never parsed again.
struct JsonText {
  std::string text;
};

// The success value of a command: a JSON value (null for a command without a result; keys keep
// their written order) or finished JSON text.
class CommandValue {
 public:
  // Anything a JSON value is made of (null, a JSON value of either kind, a text ...).
  template <class T>
    requires(!std::same_as<std::remove_cvref_t<T>, CommandValue> && !std::same_as<std::remove_cvref_t<T>, JsonText> &&
             std::constructible_from<nlohmann::ordered_json, T>)
  CommandValue(T&& value) : value_(nlohmann::ordered_json(std::forward<T>(value))) {}
  CommandValue(JsonText text) : value_(std::move(text)) {}

  // The JSON text of the value; throws nlohmann::json::exception for a value holding text that
  // is not UTF-8 (finished text is handed over unchecked: its writer escaped it).
  std::string dump() && {
    if (auto* text = std::get_if<JsonText>(&value_)) return std::move(text->text);
    return std::get<nlohmann::ordered_json>(value_).dump();
  }
  // The value as JSON (finished text is parsed: for tests and callers that inspect a result).
  nlohmann::ordered_json json() const {
    if (const auto* text = std::get_if<JsonText>(&value_)) return nlohmann::ordered_json::parse(text->text);
    return std::get<nlohmann::ordered_json>(value_);
  }
  bool is_text() const { return std::holds_alternative<JsonText>(value_); }

 private:
  std::variant<nlohmann::ordered_json, JsonText> value_;
};

// What a command answers: its success value or its one error text, exactly as the page
// receives it.
using CommandResult = std::expected<CommandValue, std::string>;

// An engine error becomes its display text ("Security error: ..."); a text stays as it is.
inline std::unexpected<std::string> command_error(const fellgrove::CoreError& error) {
  return std::unexpected(fellgrove::fmt_core_error(error));
}
inline std::unexpected<std::string> command_error(std::string text) { return std::unexpected(std::move(text)); }

// The body of a command: reads its states, arguments and session from the call.
using CommandBody = CommandResult (*)(CommandCall& call);
// The body of a command that waits on the network: it suspends instead of holding a worker
// thread while its requests are out. The call outlives every suspension.
using AsyncCommandBody = asio::awaitable<CommandResult> (*)(CommandCall& call);

struct CommandSpec {
  std::string_view name{};                     // snake_case, matched exactly
  std::span<const std::string_view> states{};  // taken in this order
  std::span<const ArgSpec> args{};             // taken in this order
  bool session = false;                      // runs the session check on "sessionToken"
  // The activity label of the timing line; "{key}" is replaced by that argument (a text as
  // received, an integer in decimal), "{key?yes|no}" by one of two texts as that boolean
  // argument is true or false. Empty: the command writes no timing line.
  std::string_view label{};
  CommandBody body = nullptr;             // one of `body` and `async_body` is set
  AsyncCommandBody async_body = nullptr;

  bool timed() const { return !label.empty(); }
};

}  // namespace solvenar
