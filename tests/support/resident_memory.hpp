#pragma once
// The process's resident memory as Linux reports it, for tests that check a large input leaves
// memory flat. `PeakResidentWatch` resets the kernel's high-water mark when it starts (where the
// kernel allows that) and reports how far the peak rose above the resident size at that moment
// (above the earlier peak where the reset is refused: weaker, but never a false alarm).

#include <cstddef>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace fellgrove::testing {

// A "Vm...:  N kB" line of /proc/self/status, in bytes.
inline std::optional<std::size_t> proc_status_bytes(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with(field) || line.size() <= field.size() || line[field.size()] != ':') continue;
    return static_cast<std::size_t>(std::stoull(line.substr(field.size() + 1))) * 1024;
  }
  return std::nullopt;
}

class PeakResidentWatch {
 public:
  PeakResidentWatch() {
    // "5" resets VmHWM to the current resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::size_t resident = proc_status_bytes("VmRSS").value_or(0);
    const std::size_t peak = proc_status_bytes("VmHWM").value_or(0);
    start_ = peak > resident ? peak : resident;
  }
  // How far the peak rose above the resident size (or the unresettable peak) at the start.
  std::size_t rise() const {
    const std::size_t peak = proc_status_bytes("VmHWM").value_or(0);
    return peak > start_ ? peak - start_ : 0;
  }

 private:
  std::size_t start_ = 0;
};

}  // namespace fellgrove::testing
