#pragma once
// Stand-ins for the managed state objects whose services are built elsewhere: the HTTP client
// and the interview room. Each holds only what the setup step and its checks touch, so the
// step's order, texts and failure paths stand; the real objects replace them one by one, and
// with them the functions of `default_setup_services()` (setup_hook.hpp).

#include <chrono>

namespace solvenar::standin {

// The one HTTP client: only its per-request time limit.
struct JournalHttpState {
  std::chrono::seconds request_timeout{30};
};

struct InterviewState {};

}  // namespace solvenar::standin
