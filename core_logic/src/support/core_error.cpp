/*
 * Builds the display text of an error from a fixed prefix for its kind plus the message, and wraps
 * one error inside another.
 */
#include "support/core_error.hpp"

namespace fellgrove {

namespace {
std::string_view prefix_of(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Security: return "Security error: ";
    case ErrorKind::Storage: return "Storage error: ";
    case ErrorKind::Validation: return "Validation error: ";
    case ErrorKind::Internal: return "Internal error: ";
  }
  // Reached only by a value outside the four enumerators, which is then shown as an internal
  // error.
  return "Internal error: ";
}
}  // namespace

std::string fmt_core_error(const CoreError& error) {
  std::string text(prefix_of(error.kind));
  text += error.message;
  return text;
}

CoreError core_error_security(std::string_view message) { return CoreError::security(std::string(message)); }

CoreError core_error_internal(std::string_view message) { return CoreError::internal(std::string(message)); }

// The cause survives only as text under the new kind: a validation error "no" wrapped as Storage
// with "save" displays as "Storage error: save: Validation error: no".
CoreError wrap_error(ErrorKind kind, std::string_view what, const CoreError& cause) {
  return CoreError{kind, fmt::format("{}: {}", what, fmt_core_error(cause))};
}

}  // namespace fellgrove
