// solvenar-app: the windowed program.

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "lib/startup.hpp"
#include "shell/window/automation_opt_in.hpp"
#include "shell/window/window_shell.hpp"

// Settles the automation mode first, since a refused request must end before the context is built.
// The remaining order matters: allow_automation sets a flag that build reads, and
// create_window_and_setup needs the web context that build made.
int main(int argc, char** argv) {
  using namespace solvenar;
  const char* const* args = argv + 1;
  const AutomationMode automation = automation_mode(std::span(args, static_cast<std::size_t>(argc - 1)),
                                                    std::getenv(std::string(kAutomationOptInVariable).c_str()));
  if (automation == AutomationMode::refused) {
    // The precision carries the length, so the text needs no terminating null.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(kAutomationRefusedText.size()), kAutomationRefusedText.data());
    return kAutomationRefusedExitCode;
  }
  if (automation != AutomationMode::on) close_remote_inspector();
  AppContext context = build_context_on_startup_thread(embedded_front_end());
  WindowShell shell(std::move(context));
  if (automation == AutomationMode::on) shell.allow_automation();
  if (!shell.build()) stop_program(kBuildFailureText);
  if (auto ready = shell.create_window_and_setup(); !ready) stop_program(setup_failure_text(ready.error()));
  end_process(shell.run_loop());
}
