#include "small_file_system.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "temp_folder.hpp"

namespace fellgrove::testing {

namespace {

std::string failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

std::optional<std::string> with_small_file_system(std::size_t bytes,
                                                  const std::function<void(const std::filesystem::path&)>& body) {
  TempFolder holder;
  const std::filesystem::path folder = holder.path() / "small";
  std::filesystem::create_directory(folder);
  std::optional<std::string> refused;
  std::thread([&] {
    // A thread may take a mount namespace of its own (it implies its own root and working
    // folder); the process's other threads keep theirs.
    if (::unshare(CLONE_NEWNS) != 0) {
      refused = failed("unshare(CLONE_NEWNS)");
      return;
    }
    // Private, so the mount below does not spread back to the namespace it came from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      refused = failed("making the mounts private");
      return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      refused = failed("mounting a tmpfs");
      return;
    }
    // A throw would end the process from this thread: it fails the test instead.
    try {
      body(folder);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "on the small file system: " << e.what();
    }
    ::umount2(folder.c_str(), MNT_DETACH);
  }).join();
  return refused;
}

std::filesystem::path fill_file_system(const std::filesystem::path& folder) {
  const std::filesystem::path filler = folder / "filler";
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return filler;
  // Large pieces first, then single bytes, so what is left is less than one byte's block.
  for (std::size_t piece : {std::size_t{65536}, std::size_t{4096}, std::size_t{1}}) {
    const std::vector<char> zeros(piece, 0);
    while (::write(fd, zeros.data(), zeros.size()) == static_cast<ssize_t>(zeros.size())) {
    }
  }
  ::close(fd);
  return filler;
}

}  // namespace fellgrove::testing
