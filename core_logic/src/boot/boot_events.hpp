#pragma once
// The boot sequence's progress events, "engine_init_step" and "engine_init_element", with their
// payload records, and the run's two emitters. The emitters share one emit-error slot: the first
// failed send is logged and kept, and every later event of either kind is dropped unsent, while
// the steps go on with their work. Each emitter holds the slot's lock while it checks, sends and
// records, so a failure is recorded before the next event is considered. One `BootEmitters`
// serves one run; its members may be called from any thread.

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "log/log_state.hpp"

namespace fellgrove {

inline constexpr std::string_view kEngineInitStepEvent = "engine_init_step";
inline constexpr std::string_view kEngineInitElementEvent = "engine_init_element";

enum class BootStepStatus { Started, Completed };
enum class BootElementStatus { Loaded, Failed };

std::string_view boot_step_status_text(BootStepStatus status);        // "started", "completed"
std::string_view boot_element_status_text(BootElementStatus status);  // "loaded", "failed"

struct BootStepEvent {
  std::string step_id;
  std::string label;
  BootStepStatus status = BootStepStatus::Started;
  std::uint64_t step_index = 0;  // counted from 1
  std::uint64_t total_steps = 0;

  friend bool operator==(const BootStepEvent&, const BootStepEvent&) = default;
};

struct BootElementEvent {
  std::string step_id;       // "dimensions" or "elements"
  std::string element_type;  // "Dimension", or the type name
  std::string element_id;    // the dimension's or the type's name
  std::string label;         // the same text as element_id
  std::string icon;          // SVG markup or a short icon name
  BootElementStatus status = BootElementStatus::Loaded;

  friend bool operator==(const BootElementEvent&, const BootElementEvent&) = default;
};

// {step_id, label, status, step_index, total_steps}, in this order.
nlohmann::ordered_json boot_step_event_json(const BootStepEvent& event);
// {step_id, element_type, element_id, label, icon, status}, in this order.
nlohmann::ordered_json boot_element_event_json(const BootElementEvent& event);

// Where the events go: every page of the application. A failed send answers its reason.
class BootEventSink {
 public:
  virtual ~BootEventSink() = default;
  virtual std::expected<void, std::string> emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
};

class BootEmitters {
 public:
  BootEmitters(BootEventSink& sink, LogState& log) : sink_(sink), log_(log) {}
  BootEmitters(const BootEmitters&) = delete;
  BootEmitters& operator=(const BootEmitters&) = delete;

  // On failure: logs "Boot step emit failed: {}" at error level and keeps the reason.
  void emit_boot_step(const BootStepEvent& event);
  // On failure: logs "Boot feed emit failed: {}" at error level and keeps the reason.
  void emit_boot_element(const BootElementEvent& event);

  // The first failure's reason, if any.
  std::optional<std::string> emit_error();

 private:
  void emit(std::string_view event, const nlohmann::ordered_json& payload, std::string_view failure_prefix);

  BootEventSink& sink_;
  LogState& log_;
  std::mutex slot_mutex_;
  std::optional<std::string> slot_;
};

}  // namespace fellgrove
