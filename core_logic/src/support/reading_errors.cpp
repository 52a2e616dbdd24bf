/*
 * Builds the messages for JSON values that do not fit a record. The type and value errors put a
 * description of the found value, made by found_text, before the caller's expectation; that
 * description in turn relies on the float formatter and the string quoting here. The remaining
 * errors need only a key, a count or the depth limit. No state is kept between calls.
 */
#include "support/reading_errors.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "support/json_text.hpp"

namespace fellgrove {

namespace {

// The text in double quotes, with quotes, backslashes and control characters escaped so the
// found text stays on one line and shows where the text ends.
std::string quoted_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass the < 0x20 test;
    // as unsigned they are copied unchanged.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", byte);
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string shortest_float_text(double value) {
  if (!std::isfinite(value)) {
    if (std::isnan(value)) return "NaN";
    return value < 0 ? "-inf" : "inf";
  }
  std::string out;
  // signbit also sees the sign of negative zero, which a comparison with 0 would miss, so -0.0
  // gives "-0.0".
  if (std::signbit(value)) {
    out += '-';
    value = -value;
  }
  if (value == 0) return out + "0.0";

  // Shortest round-trip digits in scientific form, e.g. "1.8446744073709552e+19".
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (const char c : sci.substr(0, e_pos)) {
    if (c != '.') digits += c;
  }
  // atoi accepts the plus sign and leading zero that to_chars writes, as in "+19" or "-05".
  const int exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  const int length = static_cast<int>(digits.size());
  // For 12.34 the scientific text is 1.234e+01, so the digits are 1234, the exponent 1 and the
  // point 2.
  const int point = exponent + 1;  // digits before the decimal point

  // Plain notation covers points from -4 to 16: 1e15 is written out with ".0", while 1e16 has
  // point 17 and stays "1e16". At the small end 0.00001 is plain and the next power down is
  // "1e-6".
  if (length <= point && point <= 16) {
    // 1234e7 -> 12340000000.0
    out += digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (0 < point && point <= 16) {
    // 1234e-2 -> 12.34
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (-5 < point && point <= 0) {
    // 1234e-6 -> 0.001234
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (length == 1) {
    // 1e30
    out += digits;
    out += 'e';
    out += std::to_string(exponent);
  } else {
    // 1234e30 -> 1.234e33
    out += digits[0];
    out += '.';
    out += digits.substr(1);
    out += 'e';
    out += std::to_string(exponent);
  }
  return out;
}

std::string found_text(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null: return "null";
    case Type::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Type::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    // Kept apart from the signed case so that numbers above the int64 maximum print correctly.
    case Type::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Type::number_float: return fmt::format("floating point `{}`", shortest_float_text(value.get<double>()));
    case Type::string: return "string " + quoted_text(value.get_ref<const std::string&>());
    case Type::array: return "sequence";
    case Type::object: return "map";
    case Type::binary: return "byte array";
    case Type::discarded: break;
  }
  return "null";
}

ReadingError invalid_type(const nlohmann::json& found, std::string_view expected) {
  return {fmt::format("invalid type: {}, expected {}", found_text(found), expected)};
}

ReadingError invalid_integer_value(std::uint64_t found, std::string_view expected) {
  return {fmt::format("invalid value: integer `{}`, expected {}", found, expected)};
}

ReadingError invalid_value(const nlohmann::json& found, std::string_view expected) {
  return {fmt::format("invalid value: {}, expected {}", found_text(found), expected)};
}

ReadingError missing_field(std::string_view key) { return {fmt::format("missing field `{}`", key)}; }

ReadingError invalid_length(std::size_t length, std::string_view expected) {
  return {fmt::format("invalid length {}, expected {}", length, expected)};
}

ReadingError extra_elements(std::size_t length) {
  // The length is the size of the whole array, not the surplus: five values for a two-field record
  // give "invalid length 5".
  return {fmt::format("invalid length {}, expected fewer elements in array", length)};
}

ReadingError nesting_too_deep() {
  // DepthGuard in record_codec.hpp compares against this same constant, so the message follows the
  // limit if it changes.
  return {fmt::format("nesting deeper than {} levels", fellgrove::json::kOutsideJsonMaxDepth)};
}

}  // namespace fellgrove
