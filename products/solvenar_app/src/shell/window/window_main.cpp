// solvenar-app: the windowed program.

#include "lib/startup.hpp"
#include "shell/window/window_shell.hpp"

int main() {
  using namespace solvenar;
  AppContext context = build_context_on_startup_thread(embedded_front_end());
  WindowShell shell(std::move(context));
  if (!shell.build()) stop_program(kBuildFailureText);
  if (auto ready = shell.create_window_and_setup(); !ready) stop_program(setup_failure_text(ready.error()));
  end_process(shell.run_loop());
}
