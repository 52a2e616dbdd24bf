#pragma once
// Program start common to the window and the headless host: the start-up thread that builds the
// application context, and stopping the program with a text (standard error, exit code 101).

#include <cstddef>
#include <functional>
#include <string_view>

#include "lib/app_context.hpp"

namespace solvenar {

inline constexpr std::size_t kStartupThreadStack = 8 * 1024 * 1024;
inline constexpr int kExitFailure = 101;

inline constexpr std::string_view kThreadFailureText = "unable to create thread with 8MiB stack";
inline constexpr std::string_view kBuildFailureText = "error while building Solvenar App";

// Writes `text` and a newline to standard error and ends the process with exit code 101.
[[noreturn]] void stop_program(std::string_view text);

// Ends the process at once with `code` after flushing the standard streams. Running command
// tasks are not waited for: every store write happens while its command runs.
[[noreturn]] void end_process(int code);

// Runs `job` on a new thread with an 8 MiB stack and waits for it. Stops the program when the
// thread cannot be created; a job that throws writes one line and ends the process with 101.
void run_on_startup_thread(const std::function<void()>& job);

// The context, built on the start-up thread from the embedded file table.
AppContext build_context_on_startup_thread(const EmbeddedAssetTable& table);

}  // namespace solvenar
