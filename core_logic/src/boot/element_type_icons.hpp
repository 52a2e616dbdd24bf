#pragma once
// The icons the boot screen shows beside each dimension and element type: the "Icon" entries
// (inline SVG markup) of the built-in dimension definition files, read into a registry once per
// boot run, with a short icon name as fallback. The registry is a plain value owned by the run
// that built it; the functions keep no state and are safe on any thread.

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "element/dimension_files.hpp"

namespace fellgrove {

struct IconRegistry {
  std::map<std::string, std::string> dimension_icons;     // file stem -> SVG markup
  std::map<std::string, std::string> element_type_icons;  // type name -> SVG markup
};

// The registry over the built-in files named in `file_names` (all of them when it is empty).
// A file that does not parse as YAML contributes nothing; cannot fail.
IconRegistry load_element_type_icons(std::span<const std::string> file_names);

// The same over any table of files.
IconRegistry load_element_type_icons_in(std::span<const DimensionFile> table, std::span<const std::string> file_names);

// The registry's icon for exactly `element_type`, else "sun" for "COLOR", "layers" for
// "Dimension", "aperture" for "IAMStructure", "settings" for "SystemSetting", "grid" otherwise.
std::string element_type_icon(std::string_view element_type,
                              const std::map<std::string, std::string>& element_type_icons);

}  // namespace fellgrove
