#pragma once
// Setup-step helpers for the product's tests, over the shared temporary folder.

#include <filesystem>

#include "lib/setup_hook.hpp"
#include "support/temp_folder.hpp"

namespace solvenar::testing {

using fellgrove::testing::TempFolder;

// Setup services whose "app.ini" sets the user data folder to `folder`.
inline SetupServices services_in(const std::filesystem::path& folder) {
  SetupServices s = default_setup_services();
  s.read_configuration = [folder]() -> fellgrove::Result<fellgrove::Configuration> {
    fellgrove::Configuration config;
    config.boot.user_data_folder = folder.string();
    return config;
  };
  return s;
}

}  // namespace solvenar::testing
