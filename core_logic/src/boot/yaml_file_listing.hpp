#pragma once
// The definition files of the run-time definitions folder (developer builds only; a release
// build has none), with their contents, restricted to the dimensions a product asks for. Only
// regular files directly in the folder count; a link counts as what it points to, and only when
// that lies inside the folder, so the listing never reads outside it. Never fails: an unreadable
// folder or file only shortens the list. Reads the folder anew at each call; safe on any thread.

#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fellgrove {

struct YamlFile {
  std::string name;      // the file name with its extension
  std::string contents;  // the whole file, valid UTF-8

  friend bool operator==(const YamlFile&, const YamlFile&) = default;
};

// The YAML files of `folder` (none when absent) whose key is one of the requested names, each
// trimmed and ASCII lower-cased but not stemmed; all of them when no name is left.
std::vector<YamlFile> load_yaml_files(const std::optional<std::filesystem::path>& folder,
                                      std::span<const std::string> dimension_names);

// Every readable YAML file of the folder, by name compared in ASCII lower case (a stable sort).
std::vector<YamlFile> scan_yaml_dir(const std::filesystem::path& folder);

std::vector<YamlFile> filter_yaml_files(std::vector<YamlFile> files, const std::set<std::string>& keys);

// The file stem, trimmed and ASCII lower-cased ("Users.YAML" gives "users").
std::string yaml_file_key(std::string_view name);

// True when the path's extension, ASCII lower-cased, is "yml" or "yaml".
bool is_yaml_extension(const std::filesystem::path& path);

}  // namespace fellgrove
