/*
 * The C functions at the end stand in for the library's by name, pass each call on to the next
 * definition, and then report it to one process-wide list guarded by a mutex. That list exists
 * only between a recorder's constructor and destructor; outside that span calls go through
 * unrecorded.
 */
#include "disk_sync_recorder.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>

namespace fellgrove::testing {
namespace {

// What the active recorder has seen; none while no recorder runs.
std::mutex seen_mutex;
std::optional<std::vector<std::string>> seen;

// Keeps the caller's errno: the call being recorded answered with it.
template <class Describe>
void note(Describe describe) {
  const int saved = errno;
  {
    std::lock_guard lock(seen_mutex);
    // The text is built only while a recorder runs, so at other times no path is looked up.
    if (seen) seen->push_back(describe());
  }
  errno = saved;
}

std::string path_of(int fd) {
  std::array<char, 4096> target{};
  // `readlink` adds no terminator, so the length of the path comes from its result.
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target.data(), target.size() - 1);
  return n < 0 ? "fd " + std::to_string(fd) : std::string(target.data(), static_cast<std::size_t>(n));
}

template <class Function>
Function* next_definition(const char* name) {
  // RTLD_NEXT searches past this program's own definition; an ordinary lookup could find that one
  // again and recurse without end.
  return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

DiskSyncRecorder::DiskSyncRecorder() {
  std::lock_guard lock(seen_mutex);
  seen.emplace();
}

DiskSyncRecorder::~DiskSyncRecorder() {
  std::lock_guard lock(seen_mutex);
  seen.reset();
}

std::vector<std::string> DiskSyncRecorder::events() const {
  std::lock_guard lock(seen_mutex);
  return seen.value_or(std::vector<std::string>{});
}

void DiskSyncRecorder::clear() {
  std::lock_guard lock(seen_mutex);
  if (seen) seen->clear();
}

}  // namespace fellgrove::testing

extern "C" {

int fsync(int fd) {
  static auto* const next = fellgrove::testing::next_definition<int(int)>("fsync");
  const int result = next(fd);
  // Noted whatever the result, so a failed sync is listed too, unlike a failed rename.
  fellgrove::testing::note([fd] { return "sync " + fellgrove::testing::path_of(fd); });
  return result;
}

int fdatasync(int fd) {
  static auto* const next = fellgrove::testing::next_definition<int(int)>("fdatasync");
  const int result = next(fd);
  fellgrove::testing::note([fd] { return "sync " + fellgrove::testing::path_of(fd); });
  return result;
}

int rename(const char* from, const char* to) noexcept {
  static auto* const next = fellgrove::testing::next_definition<int(const char*, const char*)>("rename");
  const int result = next(from, to);
  if (result == 0) fellgrove::testing::note([&] { return std::string("rename ") + from + " -> " + to; });
  return result;
}

}  // extern "C"
