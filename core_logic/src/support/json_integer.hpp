#pragma once
// The integer a JSON value holds, when it fits T. nlohmann keeps a number as signed or unsigned
// 64-bit by how it was written, and get<T>() converts without a check (2^63 read as int64_t
// wraps to a negative number), so the range is checked against the exact number type.
// A float (2.0 included), a text or anything else holds no integer.

#include <concepts>
#include <cstdint>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

namespace fellgrove {

template <std::integral T>
std::optional<T> json_integer(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (std::in_range<T>(n)) return static_cast<T>(n);
  } else if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (std::in_range<T>(n)) return static_cast<T>(n);
  }
  return std::nullopt;
}

}  // namespace fellgrove
