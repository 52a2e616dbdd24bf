#include "config/boot_config.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

#include "support/text.hpp"

namespace fellgrove {

namespace fs = std::filesystem;

namespace {

bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

std::optional<fs::path> current_directory() {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (ec) return std::nullopt;
  return cwd;
}

std::optional<fs::path> executable_directory() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

bool is_true(std::optional<std::string_view> value) { return value && text::ascii_lowercase(*value) == "true"; }

}  // namespace

std::optional<fs::path> locate_app_ini(const std::optional<fs::path>& working_dir,
                                       const std::optional<fs::path>& executable_dir) {
  // Without a working directory the executable's folder is not tried either.
  if (!working_dir) return std::nullopt;
  if (const fs::path here = *working_dir / kAppIniName; entry_exists(here)) return here;
  if (!executable_dir) return std::nullopt;
  if (const fs::path beside = *executable_dir / kAppIniName; entry_exists(beside)) return beside;
  return std::nullopt;
}

std::optional<IniDocument> read_app_ini_at(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  auto parsed = parse_ini(text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

std::optional<IniDocument> read_app_ini() {
  const auto file = locate_app_ini(current_directory(), executable_directory());
  if (!file) return std::nullopt;
  return read_app_ini_at(*file);
}

BootConfig boot_config_from(const IniDocument& ini) {
  BootConfig config;
  if (auto mode = ini.get("System", "Partition File Mode")) {
    const std::string lowered = text::unicode_lowercase(*mode);
    if (lowered == "per element type") {
      config.partition_file_mode = PartitionFileMode::per_element_type;
    } else if (lowered == "per dimension") {
      config.partition_file_mode = PartitionFileMode::per_dimension;
    }
  }
  if (auto folder = ini.get("System", "User Data Folder")) config.user_data_folder = std::string(*folder);
  config.start_fullscreen = is_true(ini.get("Window", "Start Fullscreen"));
  config.keep_in_background = is_true(ini.get("Window", "Keep In Background"));
  return config;
}

std::optional<fs::path> configured_user_data_folder(const BootConfig& config) {
  if (!config.user_data_folder || config.user_data_folder->empty()) return std::nullopt;
  return fs::path(*config.user_data_folder);
}

}  // namespace fellgrove
