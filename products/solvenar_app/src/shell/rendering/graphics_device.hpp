#pragma once
// Whether the machine has a graphics device that GL can draw with. Every hardware GL driver
// reaches its device through a node in the kernel's DRM folder: a render node ("renderD128") or
// a card ("card0"). Without one, GL is a software rasteriser.

#include <filesystem>

namespace solvenar {

bool has_graphics_device(const std::filesystem::path& device_folder = "/dev/dri");

}  // namespace solvenar
