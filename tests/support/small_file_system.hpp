#pragma once
// A small file system of the test's own, for filling up: a tmpfs of a given size mounted in a
// mount namespace private to one thread, so no other thread or process sees it and it goes away
// with that thread. Mounting needs the right to mount (root, as CI runs); elsewhere the caller
// is told why it cannot and skips.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace fellgrove::testing {

// Runs `body(folder)` on a new thread whose `folder` is the root of an empty tmpfs of `bytes`
// bytes, and waits for it. Answers nothing when the body ran, else why the file system could not
// be made (the body did not run).
std::optional<std::string> with_small_file_system(std::size_t bytes,
                                                  const std::function<void(const std::filesystem::path&)>& body);

// Writes a filler file into `folder` until the file system refuses more (ENOSPC); its path.
std::filesystem::path fill_file_system(const std::filesystem::path& folder);

}  // namespace fellgrove::testing
