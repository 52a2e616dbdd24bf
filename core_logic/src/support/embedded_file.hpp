#pragma once
// A file compiled into the program by the build (see cmake/Embed.cmake). The bytes live in
// read-only memory for the whole run; `path` is relative to the bundle's folder, with "/".

#include <span>
#include <string_view>

namespace fellgrove {

struct EmbeddedFile {
  std::string_view path;
  std::string_view bytes;
};

}  // namespace fellgrove
