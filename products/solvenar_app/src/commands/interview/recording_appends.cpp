#include "commands/interview/recording_appends.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "support/file_writes.hpp"
#include "support/private_files.hpp"

namespace solvenar::interview {
namespace {

std::string system_text(int error) { return std::system_category().message(error); }

std::expected<void, std::string> append_now(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  // Plain camera and microphone video: only the member may read it.
  fellgrove::FileDescriptor fd = fellgrove::open_private_file(file, O_APPEND);
  if (!fd) return std::unexpected("Unable to open recording file: " + system_text(errno));
  struct stat opened {};
  const bool first_chunk = ::fstat(fd.get(), &opened) == 0 && opened.st_size == 0;
  auto failed = [](const std::error_code& error) {
    return std::unexpected("Unable to write recording chunk: " + error.message());
  };
  const std::string_view chunk(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const std::error_code written = fellgrove::write_all(fd.get(), chunk)) return failed(written);
  // A chunk is answered as saved only once it is on the disk, so a power cut after the answer
  // keeps it. A new file is kept only with its folder's entry, and a new call folder with its
  // parent's.
  if (const std::error_code synced = fellgrove::sync_file_data(fd.get())) return failed(synced);
  if (first_chunk) {
    for (const auto& folder : {file.parent_path(), file.parent_path().parent_path()}) {
      if (const std::error_code synced = fellgrove::sync_folder(folder)) return failed(synced);
    }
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
