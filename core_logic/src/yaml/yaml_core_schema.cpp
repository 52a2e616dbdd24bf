/*
 * Gives a YAML scalar node its type and value in place. resolve_scalar first marks the node as
 * text, and a setter overwrites that only when its pattern matches, so a failed match needs no
 * undoing. An untagged plain scalar is tried as null, boolean and then number, while a tag for one
 * of these types limits the attempt to its own setter. Integers are sorted by whether they fit
 * int64, need uint64 or exceed both.
 */
#include "yaml/yaml_core_schema.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace fellgrove::yaml {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Empty input gives false, which is how parse_int turns down a lone sign.
bool all_of(std::string_view s, bool (*pred)(char)) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_null_text(std::string_view s) {
  return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

std::optional<bool> bool_text(std::string_view s) {
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  return std::nullopt;
}

// [-+]? ( \. [0-9]+ | [0-9]+ ( \. [0-9]* )? ) ( [eE] [-+]? [0-9]+ )?
bool is_decimal_float(std::string_view s) {
  // `i` passes over sign, digits, fraction and exponent in turn; whatever it has not consumed by
  // the end makes the match fail.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  std::size_t int_digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
  std::size_t frac_digits = 0;
  bool dot = false;
  if (i < s.size() && s[i] == '.') {
    dot = true;
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
  }
  // One side of the point must have a digit: "1." and ".5" pass, "." and "e5" do not.
  if (int_digits == 0 && !(dot && frac_digits > 0)) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

// Signed comes with `out` filled and Unsigned with `uout` filled; the other two results leave both
// untouched.
enum class IntParse { NotInt, Signed, Unsigned, TooLarge };

IntParse parse_int(std::string_view s, std::int64_t& out, std::uint64_t& uout) {
  auto from = [&](std::string_view digits, int base, bool negative) {
    std::uint64_t magnitude = 0;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (ec == std::errc::result_out_of_range) return IntParse::TooLarge;
    if (ec != std::errc() || p != digits.data() + digits.size()) return IntParse::NotInt;
    constexpr std::uint64_t kMaxSigned = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
      if (magnitude > kMaxSigned + 1) return IntParse::TooLarge;
      // The magnitude 9223372036854775808 has no positive int64 form, so the minimum is returned
      // directly instead of negating a cast value.
      out = magnitude == kMaxSigned + 1 ? std::numeric_limits<std::int64_t>::min()
                                        : -static_cast<std::int64_t>(magnitude);
      return IntParse::Signed;
    }
    if (magnitude > kMaxSigned) {
      uout = magnitude;
      return IntParse::Unsigned;
    }
    out = static_cast<std::int64_t>(magnitude);
    return IntParse::Signed;
  };
  // Prefixes are looked for before a sign is removed, so "-0x10" is no integer. "0o17" gives 15,
  // but a leading zero alone does not mean octal: "017" gives 17.
  if (s.size() > 2 && s[0] == '0' && s[1] == 'o' && all_of(s.substr(2), is_octal)) return from(s.substr(2), 8, false);
  if (s.size() > 2 && s[0] == '0' && s[1] == 'x' && all_of(s.substr(2), is_hex)) return from(s.substr(2), 16, false);
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (!all_of(body, is_digit)) return IntParse::NotInt;
  return from(body, 10, negative);
}

std::optional<double> special_float(std::string_view s) {
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  // Compared with `s`, not `body`, because NaN takes no sign: "-.nan" does not match, while
  // "-.inf" does.
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return std::numeric_limits<double>::quiet_NaN();
  return std::nullopt;
}

double to_double(std::string_view s) {
  // strtod needs a terminating NUL, which a view does not promise. A value too large for a double,
  // such as "1e999", comes back as infinity.
  std::string copy(s);
  return std::strtod(copy.c_str(), nullptr);  // the text matched the float pattern already
}

// Like the other setters, changes the node only on a match and reports whether there was one.
bool set_null(YamlNode& n) {
  if (!is_null_text(n.text)) return false;
  n.scalar_type = ScalarType::Null;
  return true;
}

bool set_bool(YamlNode& n) {
  auto b = bool_text(n.text);
  if (!b) return false;
  n.scalar_type = ScalarType::Bool;
  n.bool_value = *b;
  return true;
}

bool set_number(YamlNode& n, bool allow_int, bool allow_float) {
  // Integers go first because "12" also fits the float pattern and would lose its integer type.
  if (allow_int) {
    switch (parse_int(n.text, n.int_value, n.uint_value)) {
      case IntParse::Signed:
        n.scalar_type = ScalarType::Int;
        return true;
      case IntParse::Unsigned:
        n.scalar_type = ScalarType::Int;
        n.int_is_unsigned = true;
        return true;
      case IntParse::TooLarge:
        // A decimal integer beyond 64 bits is kept as the nearest float; an octal or hexadecimal
        // one stays text.
        if (!allow_float || n.text.starts_with("0o") || n.text.starts_with("0x")) return false;
        n.scalar_type = ScalarType::Float;
        n.float_value = to_double(n.text);
        return true;
      case IntParse::NotInt:
        break;
    }
  }
  if (!allow_float) return false;
  if (auto special = special_float(n.text)) {
    n.scalar_type = ScalarType::Float;
    n.float_value = *special;
    return true;
  }
  if (is_decimal_float(n.text)) {
    n.scalar_type = ScalarType::Float;
    n.float_value = to_double(n.text);
    return true;
  }
  return false;
}

}  // namespace

// Compares with the long forms, so handles must be resolved beforehand; the shorthand "!!int"
// gives false.
bool is_core_schema_tag(std::string_view tag) {
  return tag == kTagNull || tag == kTagBool || tag == kTagInt || tag == kTagFloat || tag == kTagStr ||
         tag == kTagSeq || tag == kTagMap;
}

void resolve_scalar(YamlNode& n) {
  n.scalar_type = ScalarType::Text;
  if (n.tag.empty()) {
    if (n.style != ScalarStyle::Plain) return;
    if (set_null(n) || set_bool(n)) return;
    set_number(n, true, true);
    return;
  }
  if (n.tag == kTagNull) {
    set_null(n);
  } else if (n.tag == kTagBool) {
    set_bool(n);
  } else if (n.tag == kTagInt) {
    // With floats disallowed, "1.5" or a decimal integer beyond 64 bits stays text under this tag.
    set_number(n, true, false);
  } else if (n.tag == kTagFloat) {
    set_number(n, true, true);
    // Integer forms are accepted and then converted, so "0x10" becomes 16.0 although the float
    // pattern knows no hexadecimal. The unsigned flag is cleared because it qualifies Int values
    // only.
    if (n.scalar_type == ScalarType::Int) {
      n.scalar_type = ScalarType::Float;
      n.float_value = n.int_is_unsigned ? static_cast<double>(n.uint_value) : static_cast<double>(n.int_value);
      n.int_is_unsigned = false;
    }
  }
}

}  // namespace fellgrove::yaml
