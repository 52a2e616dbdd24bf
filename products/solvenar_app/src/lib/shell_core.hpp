#pragma once
// What the window and the headless host share: the application context, the runtime, the
// dispatcher and the managed states, and the check every call from a page goes through:
// permission table, then the shell's own URL-opening command, then the dispatcher. Calls are
// received on the window's loop thread or, in the host, on a runtime worker; replies arrive on
// runtime workers through `settle`.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/shell_handle.hpp"
#include "lib/app_context.hpp"
#include "lib/call_record_upkeep.hpp"
#include "lib/dispatcher.hpp"
#include "lib/runtime.hpp"
#include "lib/session_gate.hpp"
#include "lib/setup_hook.hpp"

namespace solvenar {

class ShellCore {
 public:
  ShellCore(AppContext context, ShellHandle* shell, SetupServices services = default_setup_services(),
            SessionCheck session_check = require_session_check());

  // Runs the setup step once; the error is the step's text. Once it succeeded, the call records'
  // daily upkeep runs on the runtime's blocking pool, its first pass at once.
  std::expected<void, std::string> setup(std::string product_name);

  // One call from a page. `local`: the page came from the embedded files. Settles exactly once.
  // The command runs on `executor` when given, else on the runtime's workers.
  void handle_call(const std::string& name, nlohmann::json args, bool local, std::string_view window_label,
                   Responder::Settle settle, std::optional<asio::any_io_executor> executor = std::nullopt);

  // Tells the store that this run ends in order (the next start need not check the database).
  // Call just before the process ends.
  void record_clean_stop();

  // The product folder the setup step found (also when it failed there); empty before.
  const std::filesystem::path& product_folder() const { return product_folder_; }
  const AppContext& context() const { return context_; }
  Runtime& runtime() { return runtime_; }
  std::shared_ptr<fellgrove::LogState> log() const { return log_; }

 private:
  AppContext context_;
  ShellHandle* shell_;
  SetupServices services_;
  Runtime runtime_;
  Dispatcher dispatcher_;
  std::shared_ptr<fellgrove::LogState> log_;
  std::filesystem::path product_folder_;
  // Started by the setup step; stopped before the runtime's pools end.
  std::optional<CallRecordUpkeep> call_record_upkeep_;
};

// "Unable to open the default browser: <cause>" style texts are the opener's; the shell's own
// URL command refuses addresses outside its scope with this text.
std::string url_scope_refusal_text(std::string_view url);

}  // namespace solvenar
