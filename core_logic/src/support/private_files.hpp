#pragma once
// Files only the member can read. The folders the program makes for itself are 0700 and its files
// 0600, whatever the process's umask; what it finds with wider modes is narrowed (the group and
// other bits dropped, the owner's kept). Links are never followed to change their targets, and a
// folder the member shares by choice (the one a private folder is made in) is left as it is. No
// state; safe from any thread.

#include <filesystem>
#include <string_view>
#include <system_error>

#include "support/file_descriptor.hpp"

namespace fellgrove {

// Makes `folder` and every folder between `within` and it private: missing ones are created 0700,
// existing ones are narrowed. `within` itself is created (as the umask makes it) when missing and
// never changed. The error is the first the system gave.
std::error_code make_private_folders(const std::filesystem::path& folder, const std::filesystem::path& within);

// Narrows `root` and everything below it; links are left alone and not entered. A missing root
// is no error; the first error is the result, and the entries after it are still narrowed.
std::error_code narrow_to_private(const std::filesystem::path& root);

// Opens `file` write-only with the extra `flags` (O_APPEND, O_TRUNC), creating it 0600 when missing
// and narrowing it when it exists. An empty descriptor and errno set when it cannot.
FileDescriptor open_private_file(const std::filesystem::path& file, int flags);

// `bytes` as the whole content of the private `file`.
std::error_code write_private_file(const std::filesystem::path& file, std::string_view bytes);

}  // namespace fellgrove
