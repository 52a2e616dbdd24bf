#pragma once
// Files only the member can read. The folders the program makes for itself are 0700 and its files
// 0600, whatever the process's umask; what it finds with wider modes is narrowed (the group and
// other bits dropped, the owner's kept). Links are never followed to change their targets, and a
// folder the member shares by choice (the one a private folder is made in) is left as it is. No
// state; safe from any thread.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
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

// A file or folder another account may have had a hand in: it owns it, or it may write it.
struct ForeignEntry {
  enum class Hold { owner, writer };
  std::filesystem::path path;
  Hold hold = Hold::owner;
  uid_t owner = 0;
  mode_t mode = 0;  // the permission bits
};

// The first of `root` and the entries below it that the running account does not own, or that
// another account may write: its other-write bit, or its group-write bit unless the group is the
// account's own private group (its primary group, named after it, with no other member). A link
// counts by its owner and by what it leads to; linked folders are not entered. Reads metadata
// only. Nothing when all is the account's own or `root` is missing; else the first error.
std::expected<std::optional<ForeignEntry>, std::error_code> find_foreign_entry(const std::filesystem::path& root);

}  // namespace fellgrove
