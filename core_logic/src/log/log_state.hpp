#pragma once
// The program's in-memory log: a ring of the latest 1,000 entries plus one optional listener
// (the shell's bridge that pushes each new entry to the interface). Every message is repaired,
// redacted, has its control characters escaped (much of a line comes from outside: names, ids,
// error texts, the page's own lines) and is cut at 16 KiB before it is stored, so the ring has a
// fixed bound. Safe to append from any thread; the ring lock is released
// before the listener lock is taken, and a poisoned log lock is skipped silently.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "support/core_error.hpp"
#include "support/guarded.hpp"

namespace fellgrove {

enum class LogLevel { Error, Warning, Info };

std::string_view log_level_text(LogLevel level);

struct LogEntry {
  std::string timestamp;  // local time, "%Y-%m-%d %H:%M:%S"
  LogLevel level = LogLevel::Info;
  std::string message;

  friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

// {"timestamp":..,"level":..,"message":..} in that order.
std::string log_entry_json(const LogEntry& entry);

using LogListener = std::function<void(const LogEntry&)>;

class LogState {
 public:
  static constexpr std::size_t kCapacity = 1000;
  static constexpr std::size_t kMaxMessageBytes = 16 * 1024;
  // Ends a message that was cut.
  static constexpr std::string_view kCutMark = " [cut]";

  LogState();
  LogState(const LogState&) = delete;
  LogState& operator=(const LogState&) = delete;

  // Stores `stored_log_message` of the message with a time stamp, then hands it to the listener.
  void append(LogLevel level, std::string message);

  // Copies of all entries, oldest first (also when the ring lock is poisoned).
  std::vector<LogEntry> snapshot();

  // Replaces the listener; returns false (and installs nothing) when its lock is poisoned.
  bool set_listener(LogListener listener);

 private:
  struct Ring {
    std::vector<LogEntry> slots;  // reserved once for kCapacity entries
    std::size_t oldest = 0;       // index of the oldest entry once the ring is full
  };
  Guarded<Ring> ring_;
  Guarded<std::shared_ptr<const LogListener>> listener_;
};

std::shared_ptr<LogState> new_log_state();

// The message as the log keeps it: repaired, redacted, control characters escaped, and cut at
// kMaxMessageBytes (on a character boundary, then kCutMark) when longer.
std::string stored_log_message(std::string_view message);

inline void append_log(LogState& log, LogLevel level, std::string message) { log.append(level, std::move(message)); }
inline std::vector<LogEntry> log_snapshot(LogState& log) { return log.snapshot(); }

// Hands the line to the process-wide log, if one was installed; this product installs none, so
// the engine's own timing lines are dropped.
void global_log(LogLevel level, std::string message);
// Whether a process-wide log is installed: callers that would build a line only for it ask
// first, and build nothing when none is (always, in this product).
bool global_log_installed();

// "<label> completed in <ms>" at info, or "<label> failed in <ms>: <error>" at error, through
// global_log (nothing is formatted when no log is installed).
void log_timed_outcome(std::string_view label, std::chrono::steady_clock::time_point start, const Status& outcome);

// The same two line forms, for command bodies that write to their own log.
std::string timed_outcome_line(std::string_view label, std::chrono::nanoseconds elapsed, const CoreError* error);

}  // namespace fellgrove
