#pragma once
// Whether a run of the window may be driven through WebDriver. WebKitWebDriver starts its
// browser with "--automation"; the window honours that only when the environment opts in as well
// (SOLVENAR_ALLOW_AUTOMATION=1, which only the window's own tests set). A run without the flag is
// an ordinary run and never lets automation in; a run with the flag but without the opt-in is
// refused before any window or web context exists, so no driver gets a session by default.
//
// A driver reaches the window through WebKit's remote inspector, which WebKit opens on a TCP port
// whenever its variables are set; every local user could then inspect and script the member's
// page. Any run but an automation run therefore clears them before WebKit starts.

#include <span>
#include <string_view>

namespace solvenar {

inline constexpr std::string_view kAutomationFlag = "--automation";
inline constexpr std::string_view kAutomationOptInVariable = "SOLVENAR_ALLOW_AUTOMATION";
inline constexpr std::string_view kAutomationRefusedText =
    "solvenar-app: automation was asked for (--automation) but this run does not allow it";
inline constexpr int kAutomationRefusedExitCode = 2;

enum class AutomationMode { off, on, refused };

// `args`: the program's arguments after its name; `opt_in`: the opt-in variable's value, or null
// when it is not set. Only the exact value "1" opts in.
AutomationMode automation_mode(std::span<const char* const> args, const char* opt_in);

// Clears WebKit's remote-inspector variables from the environment. At start, before any thread.
void close_remote_inspector();

}  // namespace solvenar
