#pragma once
// One running command: the arguments object it owns, the managed states and arguments it took
// (in declared order), the session copy of a protected command and the shell. Built by the
// dispatcher on a runtime worker; used by one task only, so it needs no lock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_args.hpp"
#include "commands/command_spec.hpp"
#include "commands/session_copy.hpp"
#include "commands/shell_handle.hpp"
#include "commands/state_registry.hpp"
#include "log/log_state.hpp"
#include "support/core_error.hpp"
#include "support/secret.hpp"

namespace solvenar {

class CommandCall {
 public:
  // Takes the declared states and arguments in order. The first failure gives the shell's text
  // ("state not managed for field ..." or "invalid args `key` for command `name`: ...").
  static std::expected<CommandCall, std::string> take(const CommandSpec& spec, nlohmann::json args,
                                                       const StateRegistry& states, ShellHandle* shell);

  std::string_view name() const { return spec_->name; }
  const CommandSpec& spec() const { return *spec_; }

  // A declared state; an Internal error when it was registered under another type.
  template <class T>
  fellgrove::Result<std::shared_ptr<T>> state(std::string_view key) const {
    for (const auto& [k, object] : states_) {
      if (k != key) continue;
      if (auto typed = registry_->find<T>(key)) return typed;
      break;
    }
    return fellgrove::fail(fellgrove::CoreError::internal(
        "state " + std::string(key) + " is not available to command " + std::string(name())));
  }

  // The argument `handle` names, already checked against its type, as the C++ type the handle
  // declares (command_args.hpp): a missing optional argument or null gives nullopt, a null JSON
  // value for AnyArg. The row must declare the handle; reading one it does not declare stops the
  // program.
  template <ArgType Type, bool Optional>
  decltype(auto) operator[](const Arg<Type, Optional>& handle) const {
    const nlohmann::json& v = declared(handle);
    using Read = detail::ArgValue<Type>;
    if constexpr (!Optional || Type == ArgType::Any) {
      return Read::read(v);
    } else {
      using Value = std::optional<typename Read::Value>;
      return v.is_null() ? Value() : Value(Read::read(v));
    }
  }

  // A secret text (a password): moved into a wiping buffer, its bytes in the arguments
  // overwritten. A second take answers an empty secret.
  fellgrove::SecretString secret(const SecretTextArg& handle);

  // The activity label with its "{key}" placeholders filled in: a text argument as received
  // (control characters escaped), an integer in decimal; "{key?yes|no}" by the boolean's text.
  std::string label() const;

  // Protected commands only: the session copy the check produced.
  SessionCopy& session() { return *session_; }
  bool has_session() const { return session_.has_value(); }
  void set_session(SessionCopy copy) { session_ = std::move(copy); }
  void wipe_session() {
    if (session_) session_->wipe();
  }

  // The shell; null only in tests that run commands without one.
  ShellHandle* shell() const { return shell_; }
  const StateRegistry& registry() const { return *registry_; }

  // A log line of a timed command that belongs after its timing line: the dispatcher writes
  // these, in the order given, right after it.
  void log_after_timing(fellgrove::LogLevel level, std::string message) {
    after_timing_.emplace_back(level, std::move(message));
  }
  std::vector<std::pair<fellgrove::LogLevel, std::string>> take_lines_after_timing() {
    return std::exchange(after_timing_, {});
  }

 private:
  CommandCall() = default;
  const nlohmann::json& arg(std::string_view key) const;
  // The value of an argument the row declares with this key, type and optionality.
  const nlohmann::json& declared(const ArgSpec& handle) const;

  const CommandSpec* spec_ = nullptr;
  const StateRegistry* registry_ = nullptr;
  ShellHandle* shell_ = nullptr;
  nlohmann::json args_;
  std::vector<std::pair<std::string_view, std::shared_ptr<void>>> states_;
  std::optional<SessionCopy> session_;
  std::vector<std::pair<fellgrove::LogLevel, std::string>> after_timing_;
};

// A JSON request body that copies arguments one for one, each under its own key (a JSON object
// keeps its keys in byte order). Required arguments only.
template <class... Handles>
nlohmann::json body_of(const CommandCall& call, const Handles&... handles) {
  nlohmann::json body = nlohmann::json::object();
  ((body[std::string(handles.key)] = call[handles]), ...);
  return body;
}

// How the JSON reader names a value it did not expect ("null", "string \"x\"", "integer `5`").
std::string describe_json_value(const nlohmann::json& value);

// The shell's argument error texts.
std::string missing_arg_text(std::string_view command, std::string_view key);
std::string wrong_arg_text(std::string_view command, std::string_view key, std::string_view reader_message);
std::string missing_state_text(std::string_view command, std::string_view key);

}  // namespace solvenar
