#pragma once
// The 26 built-in dimension definition files (compiled into the program byte for byte) and,
// in developer builds only, the definitions folder beside the engine's sources whose "yml" and
// "yaml" files replace built-in files of the same name or are added beside them. Release
// builds read nothing from disk. Safe from any thread; the folder is read anew at each call.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>


namespace fellgrove {

struct DimensionFile {
  std::string_view name;  // as stored, e.g. "Users.YAML", "Content.yaml"
  std::string_view text;  // the file's bytes, byte-order mark included where it has one
};

struct YamlSchemaText {
  std::string name;
  std::string text;
};

// The 26 built-in files in table order ("ElementActions.YAML", "Veyrith.YAML", ...).
std::span<const DimensionFile> builtin_dimension_files();

// The definitions folder of a developer build; none in a release build.
std::optional<std::filesystem::path> definitions_folder();

// The built-in files in table order, then the folder's files in listing order: a regular file
// (or a link that resolves to one inside the folder; links that lead out are skipped) whose
// extension is "yml" or "yaml" in any letter case, whose name and content are valid UTF-8;
// it replaces the built-in file of exactly its name and is appended otherwise. A folder that
// cannot be listed adds nothing; an unreadable file is skipped.
std::vector<YamlSchemaText> load_yaml_schemas_from(const std::optional<std::filesystem::path>& folder);

// load_yaml_schemas_from(definitions_folder()).
std::vector<YamlSchemaText> load_yaml_schemas();

// The built-in files whose name without the last extension, trimmed and ASCII-lower-cased,
// is one of `names` (each trimmed and lower-cased; blank names dropped); all 26 when no name
// remains. Table order; the folder plays no part.
std::vector<DimensionFile> embedded_yaml_files(std::span<const std::string> names);

}  // namespace fellgrove
