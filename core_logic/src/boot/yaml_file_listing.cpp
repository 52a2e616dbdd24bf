/*
 * Collects the YAML files of one folder as name and text pairs, sorted by name without regard to
 * case, and can narrow them to given dimension names. Names and file stems are trimmed and
 * lowercased alike before they are compared. Unreadable folders and rejected files are left out
 * without an error.
 */
#include "boot/yaml_file_listing.hpp"

#include <algorithm>
#include <system_error>

#include "element/attribute_envelope.hpp"
#include "support/folder_files.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace fellgrove {

namespace fs = std::filesystem;

bool is_yaml_extension(const fs::path& path) {
  const std::string extension = path.extension().string();
  // Fewer than two characters means no extension or a lone dot, so substr(1) below has text left.
  if (extension.size() < 2 || !utf8::is_valid(extension)) return false;
  const std::string lowered = text::ascii_lowercase(std::string_view(extension).substr(1));
  return lowered == "yml" || lowered == "yaml";
}

std::string yaml_file_key(std::string_view name) {
  return text::ascii_lowercase(text::trim(file_stem_string(name)));
}

std::vector<YamlFile> scan_yaml_dir(const fs::path& folder) {
  std::vector<YamlFile> files;
  std::error_code ec;
  const auto canonical_folder = fs::canonical(folder, ec);
  if (ec) return files;
  fs::directory_iterator it(canonical_folder, ec);
  if (ec) return files;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    // An error midway ends the scan but keeps the files gathered so far.
    if (ec) break;
    const fs::directory_entry& entry = *it;
    if (!is_file_within_folder(entry, canonical_folder) || !is_yaml_extension(entry.path())) continue;
    std::string name = entry.path().filename().string();
    if (!utf8::is_valid(name)) continue;
    auto contents = read_utf8_text_file(entry.path());
    if (!contents) continue;
    files.push_back({std::move(name), std::move(*contents)});
  }
  // Directory order is unspecified, hence the sort. Names that differ only in case, such as
  // "A.yml" and "a.yml", stay in the order found.
  std::stable_sort(files.begin(), files.end(), [](const YamlFile& a, const YamlFile& b) {
    return text::ascii_lowercase(a.name) < text::ascii_lowercase(b.name);
  });
  return files;
}

std::vector<YamlFile> filter_yaml_files(std::vector<YamlFile> files, const std::set<std::string>& keys) {
  std::erase_if(files, [&](const YamlFile& file) { return !keys.contains(yaml_file_key(file.name)); });
  return files;
}

std::vector<YamlFile> load_yaml_files(const std::optional<fs::path>& folder,
                                      std::span<const std::string> dimension_names) {
  if (!folder) return {};
  std::set<std::string> keys;
  for (const auto& name : dimension_names) {
    std::string key = text::ascii_lowercase(text::trim(name));
    if (!key.empty()) keys.insert(std::move(key));
  }
  std::vector<YamlFile> files = scan_yaml_dir(*folder);
  // Without a usable name, whether none was given or all were blank, there is no filter and every
  // scanned file is returned.
  if (keys.empty()) return files;
  return filter_yaml_files(std::move(files), keys);
}

}  // namespace fellgrove
