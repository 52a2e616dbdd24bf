#include "lib/dispatcher.hpp"

#include <chrono>

#include <fmt/format.h>

#include "commands/command_call.hpp"
#include "log/log_state.hpp"
#include "support/time.hpp"

namespace solvenar {

std::string Reply::envelope() const {
  if (ok) return "{\"ok\":true,\"value\":" + body + "}";
  nlohmann::json error = body;
  return "{\"ok\":false,\"error\":" + error.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}";
}

Responder::~Responder() {
  if (!settled_.load()) settle({false, "Command " + command_ + " was cancelled before it ran"});
}

void Responder::settle(Reply reply) {
  if (settled_.exchange(true)) return;
  if (settle_) settle_(std::move(reply));
}

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

Reply run_command(const CommandSpec& spec, nlohmann::json args, const StateRegistry& states, ShellHandle* shell,
                  const SessionCheck& session_check) {
  auto taken = CommandCall::take(spec, std::move(args), states, shell);
  if (!taken) return {false, std::move(taken.error())};
  CommandCall& call = *taken;

  std::shared_ptr<fellgrove::LogState> log;
  if (spec.timed()) {
    if (auto found = call.state<fellgrove::LogState>(state_key::log)) log = *found;
  }
  const auto start = std::chrono::steady_clock::now();
  const std::string label = spec.timed() ? call.label() : std::string();

  CommandResult result = [&]() -> CommandResult {
    if (spec.session) {
      if (!session_check) return command_error(fellgrove::CoreError::security("User not authenticated"));
      auto copy = session_check(states, call.text("sessionToken"));
      if (!copy) return command_error(copy.error());
      call.set_session(std::move(*copy));
    }
    return spec.body(call);
  }();
  call.wipe_session();

  if (log) {
    const std::string elapsed = fellgrove::timefmt::format_duration_ms(std::chrono::steady_clock::now() - start);
    if (result) {
      fellgrove::append_log(*log, fellgrove::LogLevel::Info, fmt::format("{} completed in {}", label, elapsed));
    } else {
      fellgrove::append_log(*log, fellgrove::LogLevel::Error,
                            fmt::format("{} failed in {}: {}", label, elapsed, result.error()));
    }
  }

  if (!result) return {false, std::move(result.error())};
  try {
    return {true, result->dump()};
  } catch (const nlohmann::json::exception& e) {
    return {false, e.what()};
  }
}

Dispatcher::Dispatcher(const CommandRegistry& registry, Runtime& runtime, ShellHandle* shell,
                       SessionCheck session_check)
    : registry_(registry), runtime_(runtime), shell_(shell), session_check_(std::move(session_check)) {}

bool Dispatcher::invoke_handler(Invocation invocation) {
  const CommandSpec* spec = registry_.find(invocation.name);
  if (spec == nullptr) return false;
  auto states = states_;
  if (!states) states = std::make_shared<const StateRegistry>();
  auto task = [spec, states, shell = shell_, check = &session_check_, inv = std::make_shared<Invocation>(std::move(invocation))] {
    inv->responder->settle(run_command(*spec, std::move(inv->args), *states, shell, *check));
  };
  runtime_.spawn(std::move(task));
  return true;
}

}  // namespace solvenar
