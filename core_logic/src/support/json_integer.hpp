#pragma once
// The integer a JSON value holds, when it fits T. nlohmann keeps a number as signed or unsigned
// 64-bit by how it was written, and get<T>() converts without a check (2^63 read as int64_t
// wraps to a negative number), so the range is checked against the exact number type.
// A float (2.0 included), a text or anything else holds no integer.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string_view>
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

// json_integer of the member `name`; none when `object` is no object or lacks the member.
template <std::integral T>
std::optional<T> json_integer_member(const nlohmann::json& object, std::string_view name) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(name);
  if (found == object.end()) return std::nullopt;
  return json_integer<T>(*found);
}

}  // namespace fellgrove
