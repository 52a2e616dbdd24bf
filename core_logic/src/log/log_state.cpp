#include "log/log_state.hpp"

#include <mutex>

#include <nlohmann/json.hpp>

#include "log/mojibake.hpp"
#include "log/redaction.hpp"
#include "support/text.hpp"
#include "support/time.hpp"
#include "support/utf8.hpp"

namespace fellgrove {

std::string_view log_level_text(LogLevel level) {
  switch (level) {
    case LogLevel::Error: return "error";
    case LogLevel::Warning: return "warning";
    case LogLevel::Info: return "info";
  }
  return "info";
}

std::string log_entry_json(const LogEntry& entry) {
  nlohmann::ordered_json json;
  json["timestamp"] = entry.timestamp;
  json["level"] = log_level_text(entry.level);
  json["message"] = entry.message;
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

LogState::LogState() {
  auto ring = ring_.lock_ignoring_poison();
  ring->slots.reserve(kCapacity);
}

namespace {

// The longest prefix of at most `max_bytes` bytes that does not split a UTF-8 sequence.
std::string_view byte_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string stored_log_message(std::string_view message) {
  // Cut first so that the repair and the redaction see a bounded text; cut again after the
  // escapes, which may lengthen it. Stored lines are always valid UTF-8: a line is written out
  // as JSON text, which cannot hold a stray byte.
  const std::string_view head = byte_prefix(message, LogState::kMaxMessageBytes);
  std::string stored = text::escape_control_chars(
      redact_log_message(redact_authorization_credentials(repair_mojibake(utf8::lossy(head)))));
  bool cut = head.size() < message.size();
  if (stored.size() > LogState::kMaxMessageBytes) {
    stored.resize(byte_prefix(stored, LogState::kMaxMessageBytes).size());
    cut = true;
  }
  if (cut) stored += LogState::kCutMark;
  return stored;
}

void LogState::append(LogLevel level, std::string message) {
  LogEntry entry{timefmt::local_timestamp_now(), level, stored_log_message(message)};
  if (auto ring = ring_.lock()) {
    Ring& r = **ring;
    if (r.slots.size() < kCapacity) {
      r.slots.push_back(entry);
    } else {
      r.slots[r.oldest] = entry;
      r.oldest = (r.oldest + 1) % kCapacity;
    }
  }
  if (auto listener = listener_.lock()) {
    if (**listener) (***listener)(entry);
  }
}

std::vector<LogEntry> LogState::snapshot() {
  auto ring = ring_.lock_ignoring_poison();
  std::vector<LogEntry> out;
  out.reserve(ring->slots.size());
  for (std::size_t i = 0; i < ring->slots.size(); ++i) {
    out.push_back(ring->slots[(ring->oldest + i) % ring->slots.size()]);
  }
  return out;
}

bool LogState::set_listener(LogListener listener) {
  auto held = listener_.lock();
  if (!held) return false;
  **held = std::make_shared<const LogListener>(std::move(listener));
  return true;
}

std::shared_ptr<LogState> new_log_state() { return std::make_shared<LogState>(); }

namespace {
Guarded<std::shared_ptr<LogState>>& global_sink() {
  static Guarded<std::shared_ptr<LogState>> sink;
  return sink;
}
}  // namespace

bool global_log_installed() {
  auto sink = global_sink().lock();
  return sink && **sink != nullptr;
}

void global_log(LogLevel level, std::string message) {
  std::shared_ptr<LogState> installed;
  if (auto sink = global_sink().lock()) installed = **sink;
  if (installed) installed->append(level, std::move(message));
}

std::string timed_outcome_line(std::string_view label, std::chrono::nanoseconds elapsed, const CoreError* error) {
  const std::string duration = timefmt::format_duration_ms(elapsed);
  if (error == nullptr) return fmt::format("{} completed in {}", label, duration);
  return fmt::format("{} failed in {}: {}", label, duration, fmt_core_error(*error));
}

void log_timed_outcome(std::string_view label, std::chrono::steady_clock::time_point start, const Status& outcome) {
  if (!global_log_installed()) return;
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const CoreError* error = outcome ? nullptr : &outcome.error();
  global_log(error ? LogLevel::Error : LogLevel::Info, timed_outcome_line(label, elapsed, error));
}

}  // namespace fellgrove
