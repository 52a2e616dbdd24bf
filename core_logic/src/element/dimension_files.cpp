/*
 * Serves the dimension definition texts, built in and, where a folder is configured, from disk.
 * The embedded files are put into table order once, and later calls read that shared table.
 * load_yaml_schemas_from copies it into owned strings and lays the folder's files over the copy,
 * so the table itself stays unchanged. embedded_yaml_files selects from the table alone.
 */
#include "element/dimension_files.hpp"

#include <array>
#include <set>
#include <system_error>

#include "support/embedded_file.hpp"
#include "support/folder_files.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace fellgrove {

namespace embedded {
std::span<const EmbeddedFile> dimension_files();
}

namespace {

constexpr std::array<std::string_view, 26> kTableOrder = {
    "ElementActions.YAML", "Veyrith.YAML",  "Nimbrel.YAML",  "AIs.YAML",      "APIs.YAML",
    "Tavik.yaml",          "Wendrop.YAML",  "Quessel.YAML",  "Clipboard.YAML", "Code.YAML",
    "Communication.YAML",  "Harrowmere.YAML", "Containers.YAML", "Content.yaml", "Economy.YAML",
    "EMS.YAML",            "Example.YAML",  "IAM.YAML",      "Orlendel.YAML", "Marrowind.YAML",
    "ORGsINCs.YAML",       "Settings.YAML", "Vessimar.YAML", "Users.YAML",    "Time.YAML",
    "Triggers.YAML",
};

// The outer loop runs over the names, so the result follows kTableOrder whatever order the
// embedded files have. Names match exactly, case included, and an embedded file that is not listed
// is left out.
std::vector<DimensionFile> build_table() {
  std::vector<DimensionFile> table;
  const auto files = embedded::dimension_files();
  for (std::string_view name : kTableOrder) {
    for (const auto& f : files) {
      if (f.path == name) table.push_back({f.path, f.bytes});
    }
  }
  return table;
}

bool has_yaml_extension(const std::filesystem::path& p) {
  const std::string ext = text::ascii_lowercase(p.extension().string());
  return ext == ".yml" || ext == ".yaml";
}

}  // namespace

// The static is initialised once, even with concurrent first callers, and is const afterwards, so
// the returned span stays valid until program exit.
std::span<const DimensionFile> builtin_dimension_files() {
  static const std::vector<DimensionFile> table = build_table();
  return table;
}

std::optional<std::filesystem::path> definitions_folder() {
#ifdef FELLGROVE_DEFINITIONS_FOLDER
  return std::filesystem::path(FELLGROVE_DEFINITIONS_FOLDER);
#else
  return std::nullopt;
#endif
}

std::vector<YamlSchemaText> load_yaml_schemas_from(const std::optional<std::filesystem::path>& folder) {
  std::vector<YamlSchemaText> texts;
  for (const auto& f : builtin_dimension_files()) texts.push_back({std::string(f.name), std::string(f.text)});
  if (!folder) return texts;

  // The error_code overloads keep file system failures from throwing; a folder that cannot be
  // resolved or opened leaves the built-in texts as the result.
  std::error_code ec;
  const auto canonical_folder = std::filesystem::canonical(*folder, ec);
  if (ec) return texts;
  std::filesystem::directory_iterator it(canonical_folder, ec);
  if (ec) return texts;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const auto& entry = *it;
    const std::string name = entry.path().filename().string();
    if (!has_yaml_extension(entry.path()) || !utf8::is_valid(name)) continue;
    if (!is_file_within_folder(entry, canonical_folder)) continue;
    auto content = read_utf8_text_file(entry.path());
    if (!content) continue;
    bool replaced = false;
    // Replacing in place keeps the built-in file's position. The comparison is case-sensitive, so
    // "users.yaml" does not replace "Users.YAML" but is added after it.
    for (auto& t : texts) {
      if (t.name == name) {
        t.text = std::move(*content);
        replaced = true;
        break;
      }
    }
    if (!replaced) texts.push_back({name, std::move(*content)});
  }
  return texts;
}

std::vector<YamlSchemaText> load_yaml_schemas() { return load_yaml_schemas_from(definitions_folder()); }

std::vector<DimensionFile> embedded_yaml_files(std::span<const std::string> names) {
  std::set<std::string, std::less<>> wanted;
  for (const auto& n : names) {
    std::string key = text::ascii_lowercase(text::trim(n));
    if (!key.empty()) wanted.insert(std::move(key));
  }
  std::vector<DimensionFile> selected;
  for (const auto& f : builtin_dimension_files()) {
    // An empty set means that no usable name was given and selects everything, whereas a set of
    // unknown names selects nothing.
    if (wanted.empty()) {
      selected.push_back(f);
      continue;
    }
    std::string_view stem = f.name;
    // Only the stored name loses its extension: a request for " USERS " finds "Users.YAML", but a
    // request for "Users.YAML" does not.
    if (auto dot = stem.rfind('.'); dot != std::string_view::npos) stem = stem.substr(0, dot);
    if (wanted.contains(text::ascii_lowercase(text::trim(stem)))) selected.push_back(f);
  }
  return selected;
}

}  // namespace fellgrove
