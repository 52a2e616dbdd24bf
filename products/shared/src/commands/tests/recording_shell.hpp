#pragma once
// The shell of command tests: it keeps every event pushed to the pages and every address handed
// to it, and refuses to open addresses while `refuse` is set. Events may arrive from several
// threads at once; read what it kept once the calls have ended.

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/shell_handle.hpp"
#include "support/core_error.hpp"

namespace solvenar::testing {

class RecordingShell final : public ShellHandle {
 public:
  void emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    std::lock_guard held(mutex_);
    events.emplace_back(std::string(event), payload);
  }
  void exit(int) override {}
  fellgrove::Status open_url(std::string_view url) override {
    std::lock_guard held(mutex_);
    opened.emplace_back(url);
    if (refuse) return fellgrove::fail(fellgrove::CoreError::internal("no browser here"));
    return {};
  }

  std::vector<std::pair<std::string, nlohmann::ordered_json>> events;
  std::vector<std::string> opened;
  bool refuse = false;

 private:
  std::mutex mutex_;
};

}  // namespace solvenar::testing
