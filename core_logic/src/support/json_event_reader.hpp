#pragma once
// A fast reader of JSON text that drives a handler of nlohmann's SAX interface (null, boolean,
// number_integer, number_unsigned, number_float, string, start_object, key, end_object,
// start_array, end_array). For every text that it reads whole, the handler receives exactly the
// events, in the same order and with the same values, that nlohmann's own reader (strict, no
// comments) gives it; it reads no text that that reader refuses. What it does not read it gives
// up at once, returning false, and leaves to nlohmann's reader: any syntax error, a byte order
// mark, a number beyond a double's range. A handler that returns false stops it the same way.
// nlohmann's reader makes a call per byte and grows each string a byte at a time; this one finds
// the end of a plain run of a string a word at a time and copies it in one piece.
//
// Pure functions of their arguments (and the handler); safe from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fellgrove::json {

namespace event_reading {

// Appends the escape that starts after the backslash at `at` (decoded as nlohmann's reader
// decodes it, a surrogate pair as one code point) and returns where it ends; nullptr for an
// escape that reader refuses.
const char* append_escape(std::string& out, const char* at, const char* end);

// Reads the string whose opening quotation mark lies just before `at` into `out`; returns the
// byte after its closing quotation mark, or nullptr when nlohmann's reader would refuse it.
const char* read_string(std::string& out, const char* at, const char* end);

// A number's token as nlohmann's reader splits it.
struct Number {
  enum class Kind { Unsigned, Integer, Float } kind = Kind::Unsigned;
  std::uint64_t unsigned_value = 0;
  std::int64_t integer_value = 0;
  double float_value = 0;
  const char* end = nullptr;  // nullptr: not a number that this reader settles
};
Number read_number(const char* at, const char* end);

inline bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

inline const char* skip_space(const char* at, const char* end) {
  while (at != end && is_space(*at)) ++at;
  return at;
}

// Matches `word` (true, false, null) at `at`: where it ends, or nullptr.
inline const char* read_literal(const char* at, const char* end, std::string_view word) {
  if (static_cast<std::size_t>(end - at) < word.size() || std::string_view(at, word.size()) != word) return nullptr;
  return at + word.size();
}

}  // namespace event_reading

template <class Handler>
bool read_json_events(std::string_view text, Handler& handler) {
  namespace er = event_reading;
  constexpr std::size_t kUnknownSize = static_cast<std::size_t>(-1);  // what nlohmann's reader passes
  const char* at = text.data();
  const char* const end = at + text.size();
  if (at != end && static_cast<unsigned char>(*at) == 0xEF) return false;  // a byte order mark, perhaps
  std::string string;       // a string value; the handler may take it over
  std::string name;         // a member name, reused
  std::vector<char> opened;  // '{' or '[' for each open object or array
  opened.reserve(32);

  // The places of the grammar are labels: next comes a value, a member, or what follows a value.
value:
  at = er::skip_space(at, end);
  if (at == end) return false;
  switch (*at) {
    case '{':
      ++at;
      if (!handler.start_object(kUnknownSize)) return false;
      at = er::skip_space(at, end);
      if (at != end && *at == '}') {
        ++at;
        if (!handler.end_object()) return false;
        goto after_value;
      }
      opened.push_back('{');
      goto member;
    case '[':
      ++at;
      if (!handler.start_array(kUnknownSize)) return false;
      at = er::skip_space(at, end);
      if (at != end && *at == ']') {
        ++at;
        if (!handler.end_array()) return false;
        goto after_value;
      }
      opened.push_back('[');
      goto value;
    case '"':
      at = er::read_string(string, at + 1, end);
      if (at == nullptr || !handler.string(string)) return false;
      goto after_value;
    case 't':
      at = er::read_literal(at, end, "true");
      if (at == nullptr || !handler.boolean(true)) return false;
      goto after_value;
    case 'f':
      at = er::read_literal(at, end, "false");
      if (at == nullptr || !handler.boolean(false)) return false;
      goto after_value;
    case 'n':
      at = er::read_literal(at, end, "null");
      if (at == nullptr || !handler.null()) return false;
      goto after_value;
    default: {
      const er::Number number = er::read_number(at, end);
      if (number.end == nullptr) return false;
      bool accepted = false;
      switch (number.kind) {
        case er::Number::Kind::Unsigned: accepted = handler.number_unsigned(number.unsigned_value); break;
        case er::Number::Kind::Integer: accepted = handler.number_integer(number.integer_value); break;
        case er::Number::Kind::Float:
          accepted = handler.number_float(number.float_value, std::string(at, number.end));
          break;
      }
      if (!accepted) return false;
      at = number.end;
      goto after_value;
    }
  }

member:
  at = er::skip_space(at, end);
  if (at == end || *at != '"') return false;
  at = er::read_string(name, at + 1, end);
  if (at == nullptr || !handler.key(name)) return false;
  at = er::skip_space(at, end);
  if (at == end || *at != ':') return false;
  ++at;
  goto value;

after_value:
  at = er::skip_space(at, end);
  if (opened.empty()) return at == end;
  if (at == end) return false;
  if (*at == ',') {
    ++at;
    if (opened.back() == '{') goto member;
    goto value;
  }
  if (*at == (opened.back() == '{' ? '}' : ']')) {
    ++at;
    const bool object = opened.back() == '{';
    opened.pop_back();
    if (!(object ? handler.end_object() : handler.end_array())) return false;
    goto after_value;
  }
  return false;
}

}  // namespace fellgrove::json
