#pragma once
// The command dispatcher and the road of one command.
//
// `invoke_handler` runs on the shell's loop thread (the window) or on a connection's thread (the
// host): it matches the name exactly against the registry and starts the command as one task on
// the runtime's workers, or on the executor the invocation names, never waiting for it. Called on
// a thread of that executor, the task begins at once on it (no hand-off), up to its first wait.
// The task takes its states and arguments, notes the time and label, runs the session check of a
// protected command, calls the body, wipes the session's master key, writes the timing line and
// settles the responder with JSON or the error text. Any number of tasks may run at once.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "commands/command_spec.hpp"
#include "commands/session_copy.hpp"
#include "commands/shell_handle.hpp"
#include "commands/state_registry.hpp"
#include "lib/command_registry.hpp"
#include "lib/runtime.hpp"

namespace solvenar {

// The answer to the page: ok with the result as JSON text, or the error text.
struct Reply {
  bool ok = false;
  std::string body;

  // {"ok":true,"value":RESULT} or {"ok":false,"error":"TEXT"}.
  std::string envelope() const;
};

// Settles one pending call exactly once. A responder dropped unsettled (its task was never run)
// answers with an error, so no page promise is left hanging. Thread-safe.
class Responder {
 public:
  using Settle = std::function<void(Reply)>;
  explicit Responder(std::string command, Settle settle) : command_(std::move(command)), settle_(std::move(settle)) {}
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void settle(Reply reply);

 private:
  std::string command_;
  Settle settle_;
  std::atomic<bool> settled_ = false;
};

struct Invocation {
  std::string name;
  nlohmann::json args;
  std::shared_ptr<Responder> responder;
  std::optional<asio::any_io_executor> executor = std::nullopt;  // where the task runs; the workers when none
};

// The road of one command. `states` and `session_check` must outlive the returned task.
asio::awaitable<Reply> run_command_async(const CommandSpec& spec, nlohmann::json args, const StateRegistry& states,
                                         ShellHandle* shell, const SessionCheck& session_check);

// The same road run to its end on the calling thread (a private event loop serves a body that
// suspends).
Reply run_command(const CommandSpec& spec, nlohmann::json args, const StateRegistry& states, ShellHandle* shell,
                  const SessionCheck& session_check);

class Dispatcher {
 public:
  Dispatcher(const CommandRegistry& registry, Runtime& runtime, ShellHandle* shell, SessionCheck session_check);

  // Installed by the setup step before the first command is dispatched.
  void set_states(std::shared_ptr<const StateRegistry> states) { states_ = std::move(states); }
  const StateRegistry* states() const { return states_.get(); }

  // False (and nothing started) when the name is not a command.
  bool invoke_handler(Invocation invocation);

 private:
  const CommandRegistry& registry_;
  Runtime& runtime_;
  ShellHandle* shell_;
  std::shared_ptr<const SessionCheck> session_check_;  // shared with running tasks
  std::shared_ptr<const StateRegistry> states_;
};

// "Command <name> not found".
std::string not_found_text(std::string_view name);

}  // namespace solvenar
