#pragma once
// Reading files from a folder that must not lead elsewhere: which entries count as the folder's
// own files, and reading one whole as UTF-8 text. No state; safe from any thread.

#include <filesystem>
#include <optional>
#include <string>

namespace fellgrove {

// A regular file, or a link whose final target is a regular file inside `canonical_folder`
// (which must already be canonical). Anything unreadable counts as not the folder's.
bool is_file_within_folder(const std::filesystem::directory_entry& entry,
                           const std::filesystem::path& canonical_folder);

// The file's bytes when it can be read whole and they are valid UTF-8; nothing otherwise.
std::optional<std::string> read_utf8_text_file(const std::filesystem::path& path);

}  // namespace fellgrove
