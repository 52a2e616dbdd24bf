#pragma once
// Writing through a descriptor and making what was written reach the disk. A write the program
// answers for (a recorded chunk, a cached image put in place) is synced before the answer: a
// power cut afterwards keeps it. A new file or a renamed one is kept only once its folder's
// entries are synced as well. No state; safe from any thread.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace fellgrove {

// All of `bytes` at the descriptor's position (interrupted writes are taken up again).
std::error_code write_all(int fd, std::string_view bytes);

// The file's bytes and its size on the disk (fdatasync). A pipe or another file that is not
// kept on a disk has nothing to sync: no error.
std::error_code sync_file_data(int fd);

// The entries of `folder` on the disk: the files created, renamed or removed in it.
std::error_code sync_folder(const std::filesystem::path& folder);

}  // namespace fellgrove
