#include "support/json_event_reader.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "support/encoding.hpp"
#include "support/json_string_runs.hpp"
#include "support/json_text.hpp"
#include "support/utf8.hpp"

namespace fellgrove::json::event_reading {

namespace {

// The four hex digits at `at`, or -1.
int code_unit(const char* at, const char* end) {
  if (end - at < 4) return -1;
  int unit = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = encoding::hex_digit_value(at[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char* skip_digits(const char* at, const char* end) {
  while (at != end && is_digit(*at)) ++at;
  return at;
}

}  // namespace

const char* append_escape(std::string& out, const char* at, const char* end) {
  if (at == end) return nullptr;
  if (const auto simple = simple_escape_char(*at)) {
    out += *simple;
    return at + 1;
  }
  if (*at != 'u') return nullptr;
  const int first = code_unit(at + 1, end);
  if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF)) return nullptr;
  at += 5;
  char32_t code_point = static_cast<char32_t>(first);
  if (first >= 0xD800 && first <= 0xDBFF) {
    // A high surrogate must be followed by the escape of a low one.
    if (end - at < 2 || at[0] != '\\' || at[1] != 'u') return nullptr;
    const int second = code_unit(at + 2, end);
    if (second < 0xDC00 || second > 0xDFFF) return nullptr;
    at += 6;
    code_point = 0x10000 + ((code_point - 0xD800) << 10) + static_cast<char32_t>(second - 0xDC00);
  }
  utf8::append(out, code_point);
  return at;
}

const char* read_string(std::string& out, const char* at, const char* end) {
  const char* run = at;
  at = plain_run_end(at, end);
  // The usual string: one plain run, copied whole.
  if (at != end && *at == '"') {
    out.assign(run, at);
    return at + 1;
  }
  out.assign(run, at);
  for (;;) {
    if (at == end) return nullptr;
    const auto byte = static_cast<unsigned char>(*at);
    if (byte == '"') return at + 1;
    if (byte == '\\') {
      at = append_escape(out, at + 1, end);
      if (at == nullptr) return nullptr;
    } else if (byte >= 0x80) {
      const std::size_t length = utf8::sequence_length(std::string_view(at, static_cast<std::size_t>(end - at)), 0);
      if (length == 0) return nullptr;
      out.append(at, length);
      at += length;
    } else {
      return nullptr;  // a control character
    }
    run = at;
    at = plain_run_end(at, end);
    out.append(run, at);
  }
}

Number read_number(const char* at, const char* end) {
  Number number;
  const char* const start = at;
  const bool negative = at != end && *at == '-';
  if (negative) ++at;
  if (at == end || !is_digit(*at)) return number;
  const char* const digits = at;
  // A leading zero stands alone. The digits are added up as they are passed (a longer number than
  // fits is added up again below, with checks).
  std::uint64_t magnitude = 0;
  if (*at == '0') {
    ++at;
  } else {
    for (; at != end && is_digit(*at); ++at) magnitude = magnitude * 10 + static_cast<unsigned>(*at - '0');
  }
  const char* const digits_end = at;
  bool whole = true;
  if (at != end && *at == '.') {
    at = skip_digits(at + 1, end);
    if (!is_digit(at[-1])) return number;
    whole = false;
  }
  if (at != end && (*at == 'e' || *at == 'E')) {
    ++at;
    if (at != end && (*at == '+' || *at == '-')) ++at;
    const char* const exponent = at;
    at = skip_digits(at, end);
    if (at == exponent) return number;
    whole = false;
  }
  if (whole) {
    // Nineteen digits always fit in 64 bits; only a longer number is checked as it grows.
    constexpr std::ptrdiff_t kDigitsThatFit = 19;
    bool fits = true;
    if (digits_end - digits > kDigitsThatFit) {
      magnitude = 0;
      for (const char* d = digits; d != digits_end && fits; ++d) {
        fits = !__builtin_mul_overflow(magnitude, 10u, &magnitude) &&
               !__builtin_add_overflow(magnitude, static_cast<std::uint64_t>(*d - '0'), &magnitude);
      }
    }
    // An integer too large for its kind is read as a double, as nlohmann's reader does.
    constexpr std::uint64_t kMostNegative = std::uint64_t{1} << 63;
    if (fits && !negative) {
      number.kind = Number::Kind::Unsigned;
      number.unsigned_value = magnitude;
      number.end = at;
      return number;
    }
    if (fits && magnitude <= kMostNegative) {
      number.kind = Number::Kind::Integer;
      number.integer_value = magnitude == kMostNegative ? std::numeric_limits<std::int64_t>::min()
                                                        : -static_cast<std::int64_t>(magnitude);
      number.end = at;
      return number;
    }
  }
  // nlohmann's reader refuses a number that overflows a double; one that underflows, or any
  // other doubt, is left to it.
  double value = 0;
  const auto [parsed_end, error] = std::from_chars(start, at, value);
  if (error != std::errc() || parsed_end != at || !std::isfinite(value)) return number;
  number.kind = Number::Kind::Float;
  number.float_value = value;
  number.end = at;
  return number;
}

}  // namespace fellgrove::json::event_reading
