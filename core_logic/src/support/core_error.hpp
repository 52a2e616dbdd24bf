#pragma once
// The engine's one error type and the result types built on it. Every operation that can fail
// returns `Result<T>` (or `Status`); no exception crosses a module border. The display text of
// an error, "<Kind> error: <message>", is what commands hand to the interface, so it is exact.

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace fellgrove {

enum class ErrorKind { Security, Storage, Validation, Internal };

struct CoreError {
  ErrorKind kind;
  std::string message;

  static CoreError security(std::string message) { return {ErrorKind::Security, std::move(message)}; }
  static CoreError storage(std::string message) { return {ErrorKind::Storage, std::move(message)}; }
  static CoreError validation(std::string message) { return {ErrorKind::Validation, std::move(message)}; }
  static CoreError internal(std::string message) { return {ErrorKind::Internal, std::move(message)}; }

  friend bool operator==(const CoreError&, const CoreError&) = default;
};

template <class T>
using Result = std::expected<T, CoreError>;
using Status = std::expected<void, CoreError>;

// The display form: the kind's prefix followed by the message, nothing added.
std::string fmt_core_error(const CoreError& error);

CoreError core_error_security(std::string_view message);
CoreError core_error_internal(std::string_view message);

// "<what>: <cause>" where the cause keeps its own kind prefix, e.g.
// wrap_error(ErrorKind::Security, "Failed to save cloud credentials", store_error).
CoreError wrap_error(ErrorKind kind, std::string_view what, const CoreError& cause);

inline std::unexpected<CoreError> fail(CoreError error) { return std::unexpected(std::move(error)); }

// The text of the poisoned-lock error that the element store reports.
inline constexpr std::string_view kPoisonedLockMessage = "poisoned lock: another task failed inside";

}  // namespace fellgrove

template <>
struct fmt::formatter<fellgrove::CoreError> : fmt::formatter<std::string_view> {
  auto format(const fellgrove::CoreError& error, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(fellgrove::fmt_core_error(error), ctx);
  }
};
