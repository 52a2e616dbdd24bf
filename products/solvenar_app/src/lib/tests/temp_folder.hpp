#pragma once
// A fresh folder, removed with everything in it at the end. Memory-backed when the machine has
// /dev/shm: the store syncs every table it creates, which on a disk makes opening it slow.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "lib/setup_hook.hpp"

namespace solvenar::testing {

class TempFolder {
 public:
  TempFolder() {
    std::error_code ec;
    const std::filesystem::path root =
        std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    std::string pattern = (root / "solvenar-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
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

// Setup services whose "app.ini" sets the user data folder to `folder`.
inline SetupServices services_in(const std::filesystem::path& folder) {
  SetupServices s = default_setup_services();
  s.read_boot_config = [folder] {
    fellgrove::BootConfig config;
    config.user_data_folder = folder.string();
    return config;
  };
  return s;
}

}  // namespace solvenar::testing
