/*
 * Looks only at entry names in one folder and opens no node.
 */
#include "shell/rendering/graphics_device.hpp"

#include <string>

namespace solvenar {

bool has_graphics_device(const std::filesystem::path& device_folder) {
  std::error_code error;
  // A missing or unreadable folder sets error instead of throwing, giving false.
  for (std::filesystem::directory_iterator it(device_folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with("renderD") || name.starts_with("card")) return true;
  }
  return false;
}

}  // namespace solvenar
