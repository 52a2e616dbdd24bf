#pragma once
// A fresh folder for one test, removed with everything in it at the end. Memory-backed when the
// machine has a writable /dev/shm: the store syncs every table it creates, which on a disk makes
// opening it slow.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fellgrove::testing {

class TempFolder {
 public:
  TempFolder() {
    std::error_code ec;
    const std::filesystem::path root = std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (root / "solvenar-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace fellgrove::testing
