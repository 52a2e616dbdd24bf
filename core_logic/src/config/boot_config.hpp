#pragma once
// "app.ini": where it is looked for and what its System and Window sections set. Reading never
// fails: any problem on the way yields the defaults, so the program always starts.

#include <filesystem>
#include <optional>
#include <string>

#include "config/ini_document.hpp"

namespace fellgrove {

enum class PartitionFileMode { unspecified, per_element_type, per_dimension };

struct BootConfig {
  std::optional<std::string> user_data_folder;  // present even when empty
  bool start_fullscreen = false;
  bool keep_in_background = false;
  PartitionFileMode partition_file_mode = PartitionFileMode::unspecified;

  friend bool operator==(const BootConfig&, const BootConfig&) = default;
};

inline constexpr std::string_view kAppIniName = "app.ini";

// The "app.ini" to read: an entry of that name in `working_dir`, else in `executable_dir`.
std::optional<std::filesystem::path> locate_app_ini(const std::optional<std::filesystem::path>& working_dir,
                                                    const std::optional<std::filesystem::path>& executable_dir);

// Finds "app.ini" from the process's working directory and executable folder and parses it;
// nothing when there is none or it cannot be read or parsed.
std::optional<IniDocument> read_app_ini();
std::optional<IniDocument> read_app_ini_at(const std::filesystem::path& file);

BootConfig boot_config_from(const IniDocument& ini);

// The product folder's parent as app.ini sets it; an empty "User Data Folder" counts as absent.
std::optional<std::filesystem::path> configured_user_data_folder(const BootConfig& config);

}  // namespace fellgrove
