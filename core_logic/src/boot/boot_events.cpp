/*
 * Turns the boot's step and element records into ordered JSON and hands them to the sink. Both
 * public emitters go through the private `emit`, differing only in event name, payload builder and
 * log prefix, so the two kinds share one lock and one stored failure.
 */
#include "boot/boot_events.hpp"

#include <fmt/format.h>

namespace fellgrove {

std::string_view boot_step_status_text(BootStepStatus status) {
  // Tests for `Started` only, so any other value reads "completed".
  return status == BootStepStatus::Started ? "started" : "completed";
}

std::string_view boot_element_status_text(BootElementStatus status) {
  return status == BootElementStatus::Loaded ? "loaded" : "failed";
}

nlohmann::ordered_json boot_step_event_json(const BootStepEvent& event) {
  // `ordered_json` keeps insertion order, so the order of these assignments is the key order in
  // the payload.
  nlohmann::ordered_json payload;
  payload["step_id"] = event.step_id;
  payload["label"] = event.label;
  payload["status"] = boot_step_status_text(event.status);
  payload["step_index"] = event.step_index;
  payload["total_steps"] = event.total_steps;
  return payload;
}

nlohmann::ordered_json boot_element_event_json(const BootElementEvent& event) {
  nlohmann::ordered_json payload;
  payload["step_id"] = event.step_id;
  payload["element_type"] = event.element_type;
  payload["element_id"] = event.element_id;
  payload["label"] = event.label;
  payload["icon"] = event.icon;
  payload["status"] = boot_element_status_text(event.status);
  return payload;
}

void BootEmitters::emit(std::string_view event, const nlohmann::ordered_json& payload,
                        std::string_view failure_prefix) {
  // Held across the sink call; the mutex is not recursive, so a sink must not emit through this
  // object from inside its own `emit`.
  std::lock_guard held(slot_mutex_);
  if (slot_) return;
  auto sent = sink_.emit(event, payload);
  if (sent) return;
  append_log(log_, LogLevel::Error, fmt::format("{}{}", failure_prefix, sent.error()));
  // Moved only after logging, which still reads the reason.
  slot_ = std::move(sent.error());
}

void BootEmitters::emit_boot_step(const BootStepEvent& event) {
  emit(kEngineInitStepEvent, boot_step_event_json(event), "Boot step emit failed: ");
}

void BootEmitters::emit_boot_element(const BootElementEvent& event) {
  emit(kEngineInitElementEvent, boot_element_event_json(event), "Boot feed emit failed: ");
}

std::optional<std::string> BootEmitters::emit_error() {
  std::lock_guard held(slot_mutex_);
  return slot_;
}

}  // namespace fellgrove
