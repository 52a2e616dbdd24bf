/*
 * Sorts a run into off, on or refused, and drops the inspector variables from the environment.
 */
#include "shell/window/automation_opt_in.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace solvenar {

AutomationMode automation_mode(std::span<const char* const> args, const char* opt_in) {
  // The whole argument must match, so "--automations" does not count.
  const bool asked = std::ranges::any_of(args, [](const char* arg) { return arg != nullptr && arg == kAutomationFlag; });
  if (!asked) return AutomationMode::off;
  // Null is ruled out first, since string_view would read through it.
  return opt_in != nullptr && std::string_view(opt_in) == "1" ? AutomationMode::on : AutomationMode::refused;
}

void close_remote_inspector() {
  for (const char* name : std::array{"WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER"}) unsetenv(name);
}

}  // namespace solvenar
