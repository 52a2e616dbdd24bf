/*
 * Takes a command from its name to its reply. The dispatcher looks up the row, gives the task
 * shared ownership of the states and the session check, and spawns the coroutine that does the
 * work; the resulting reply goes to the invocation's responder. The blocking variant drives the
 * same coroutine on a private loop and hands the reply to its caller. Tasks share no mutable data
 * here except the responder's atomic flag, which lets one settlement through however many are
 * tried.
 */
#include "lib/dispatcher.hpp"

#include <chrono>
#include <exception>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <fmt/format.h>

#include "commands/command_call.hpp"
#include "log/log_state.hpp"
#include "support/time.hpp"

namespace solvenar {

// A successful body must already be JSON text, since it is spliced in unparsed; an error body is
// plain text and gets quoted here.
std::string Reply::envelope() const {
  if (ok) {
    // One buffer of the final size: a reply of megabytes is copied once.
    constexpr std::string_view head = "{\"ok\":true,\"value\":";
    std::string text;
    // The extra 1 is the closing brace: for the body 42 this reserves 19 + 2 + 1 = 22 characters.
    text.reserve(head.size() + body.size() + 1);
    text += head;
    text += body;
    text += '}';
    return text;
  }
  // Going through a JSON string escapes quotes and control characters, and the replace handler
  // substitutes invalid UTF-8 where the default one would throw.
  nlohmann::json error = body;
  return "{\"ok\":false,\"error\":" + error.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}";
}

Responder::~Responder() {
  if (!settled_.load()) settle({false, "Command " + command_ + " was cancelled before it ran"});
}

void Responder::settle(Reply reply) {
  // The exchange tests and sets in one step, so of two threads settling together only one passes.
  if (settled_.exchange(true)) return;
  if (settle_) settle_(std::move(reply));
}

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

asio::awaitable<Reply> run_command_async(const CommandSpec& spec, nlohmann::json args, const StateRegistry& states,
                                         ShellHandle* shell, const SessionCheck& session_check) {
  // Arguments that cannot be taken end the command here, before the session check and without a
  // timing line.
  auto taken = CommandCall::take(spec, std::move(args), states, shell);
  if (!taken) co_return Reply{false, std::move(taken.error())};
  CommandCall& call = *taken;

  // Stays null for an untimed command or when no log is registered; the logging steps below test
  // only this pointer.
  std::shared_ptr<fellgrove::LogState> log;
  if (spec.timed()) {
    if (auto found = call.state<fellgrove::LogState>(state_key::log)) log = *found;
  }
  // The clock starts before the session check, so the logged duration includes it.
  const auto start = std::chrono::steady_clock::now();
  const std::string label = spec.timed() ? call.label() : std::string();

  // A JSON null means the body may run, and the body's result then replaces it; an error skips the
  // body but still reaches the wipe and the timing line.
  CommandResult result = [&]() -> CommandResult {
    if (!spec.session) return nullptr;
    // A protected command is refused when no check was supplied, rather than run unchecked.
    if (!session_check) return command_error(fellgrove::CoreError::security("User not authenticated"));
    auto copy = session_check(states, call[kSessionToken]);
    if (!copy) return command_error(copy.error());
    call.set_session(std::move(*copy));
    return nullptr;
  }();
  if (result) {
    try {
      // Kept apart from a conditional expression: GCC 12 miscompiles co_await inside one.
      if (spec.async_body != nullptr) {
        result = co_await spec.async_body(call);
      } else {
        result = spec.body(call);
      }
    } catch (const std::exception& e) {
      result = command_error(fellgrove::CoreError::internal(e.what()));
    }
  }
  // Comes after the body, which may need the session, and is reached as well when the check or the
  // body failed.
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
  if (log) {
    for (auto& [level, message] : call.take_lines_after_timing()) fellgrove::append_log(*log, level, message);
  }

  if (!result) co_return Reply{false, std::move(result.error())};
  // Serialising throws on a string that is not valid UTF-8; the page then gets that error text as
  // a failed reply.
  try {
    co_return Reply{true, std::move(*result).dump()};
  } catch (const nlohmann::json::exception& e) {
    co_return Reply{false, e.what()};
  }
}

Reply run_command(const CommandSpec& spec, nlohmann::json args, const StateRegistry& states, ShellHandle* shell,
                  const SessionCheck& session_check) {
  asio::io_context loop;
  auto reply = asio::co_spawn(loop, run_command_async(spec, std::move(args), states, shell, session_check),
                              asio::use_future);
  // Returns once the coroutine has ended and the loop has no work left, so the future is ready
  // when it is read.
  loop.run();
  try {
    return reply.get();
  } catch (const std::exception& e) {
    return {false, fellgrove::fmt_core_error(fellgrove::CoreError::internal(e.what()))};
  }
}

namespace {

// The task keeps the states and the session check alive until it ends: a command waiting on the
// network may outlive the dispatcher at shutdown. Rows of the registry are static. The task
// settles the responder itself, on the thread that ends it: the completion of a task that never
// suspended would be posted to the pool, and waiting for a worker to take it would delay the
// reply.
asio::awaitable<void> dispatched_command(const CommandSpec* spec, std::shared_ptr<const StateRegistry> states,
                                         ShellHandle* shell, std::shared_ptr<const SessionCheck> check,
                                         nlohmann::json args, std::shared_ptr<Responder> responder) {
  Reply reply = co_await run_command_async(*spec, std::move(args), *states, shell, *check);
  responder->settle(std::move(reply));
}

}  // namespace

Dispatcher::Dispatcher(const CommandRegistry& registry, Runtime& runtime, ShellHandle* shell,
                       SessionCheck session_check)
    : registry_(registry), runtime_(runtime), shell_(shell), session_check_(std::make_shared<const SessionCheck>(std::move(session_check))) {}

// The invocation is owned here, so on a false return its responder reference is dropped; a caller
// that wants to answer with its own text must keep another reference, or the destructor settles
// the call as cancelled.
bool Dispatcher::invoke_handler(Invocation invocation) {
  const CommandSpec* spec = registry_.find(invocation.name);
  if (spec == nullptr) return false;
  auto states = states_;
  // The task dereferences the pointer, so an empty registry stands in when none was installed.
  if (!states) states = std::make_shared<const StateRegistry>();
  auto responder = std::move(invocation.responder);
  auto executor = invocation.executor.value_or(runtime_.workers().get_executor());
  asio::co_spawn(executor,
                 dispatched_command(spec, std::move(states), shell_, session_check_, std::move(invocation.args),
                                    responder),
                 [responder](std::exception_ptr failure) {
                   // Reached with a failure when an exception escaped the task; if the reply was
                   // already settled, this second settlement does nothing.
                   if (failure) responder->settle({false, "Command task failed"});
                 });
  return true;
}

}  // namespace solvenar
