#include "commands/interview/recording_appends.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "support/private_files.hpp"

namespace solvenar::interview {
namespace {

std::string system_text(int error) { return std::system_category().message(error); }

std::expected<void, std::string> append_now(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  // Plain camera and microphone video: only the member may read it.
  fellgrove::FileDescriptor fd = fellgrove::open_private_file(file, O_APPEND);
  if (!fd) return std::unexpected("Unable to open recording file: " + system_text(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected("Unable to write recording chunk: " + system_text(n < 0 ? errno : EIO));
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd.release()) != 0 && errno != EINTR) {
    return std::unexpected("Unable to write recording chunk: " + system_text(errno));
  }
  return {};
}

}  // namespace

std::expected<void, std::string> RecordingAppends::append(const std::filesystem::path& file,
                                                          std::span<const std::uint8_t> bytes) {
  const std::string key = file.string();
  std::unique_lock lock(mutex_);
  Turns& turns = files_[key];  // std::map keeps the reference valid while other files come and go
  const std::uint64_t ticket = turns.next++;
  turn_changed_.wait(lock, [&] { return turns.serving == ticket; });
  lock.unlock();

  auto written = append_now(file, bytes);

  lock.lock();
  ++turns.serving;
  if (turns.serving == turns.next) files_.erase(key);
  lock.unlock();
  turn_changed_.notify_all();
  return written;
}

std::size_t RecordingAppends::pending(const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  auto it = files_.find(file.string());
  return it == files_.end() ? 0 : static_cast<std::size_t>(it->second.next - it->second.serving);
}

}  // namespace solvenar::interview
