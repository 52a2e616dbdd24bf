#pragma once
// Appends to recording files, one at a time per file and in the order in which they arrived:
// each append takes a ticket for its file and waits until every earlier ticket of that file has
// been served, so two saves of one track never interleave or overtake each other. Appends to
// different files run independently. Safe to call from any thread; no file handle is kept
// between appends.

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <span>
#include <string>

#include "support/core_error.hpp"

namespace solvenar::interview {

class RecordingAppends {
 public:
  // Opens `file` for appending (created when missing, never truncated), writes all of `bytes`
  // at its end, syncs them to the disk (and, for a new file, its folder and the folder's
  // parent) and closes it. The error is the step that failed and the system's text:
  // "Unable to open recording file: ..." or "Unable to write recording chunk: ...".
  std::expected<void, std::string> append(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

  // Appends to `file` that have arrived and not finished (the one running included).
  std::size_t pending(const std::filesystem::path& file);

 private:
  struct Turns {
    std::uint64_t next = 0;     // the ticket the next arrival takes
    std::uint64_t serving = 0;  // the ticket whose append may run
  };
  std::mutex mutex_;
  std::condition_variable turn_changed_;
  std::map<std::string, Turns> files_;  // only files with an append taken or waiting
};

}  // namespace solvenar::interview
