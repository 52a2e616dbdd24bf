#pragma once
// The engine's two JSON text forms, and parsing JSON text without exceptions (error texts are
// always valid UTF-8, whatever bytes the text held).
//
// - Generic JSON values (attribute envelopes and their attribute objects, profiles, key
//   material, meta data, markers) are `nlohmann::json`, whose objects are maps ordered by the
//   bytes of their member names; `canonical_json` writes them compactly, so the members always
//   appear in ascending byte order, whatever order the code added them in.
// - Records with a fixed set of fields keep their declared field order: build them as
//   `nlohmann::ordered_json` (members in insertion order) and write them with `record_json`.
//
// Both writers emit raw UTF-8 (no \u escapes for non-ASCII), escape only the quotation mark,
// the backslash and control characters, and replace invalid UTF-8 in a string by U+FFFD rather
// than fail. Pure functions, safe from any thread.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace fellgrove::json {

// The nesting limit for JSON that comes from outside (partner replies, templates).
inline constexpr std::size_t kOutsideJsonMaxDepth = 128;

std::string canonical_json(const nlohmann::json& value);
std::string record_json(const nlohmann::ordered_json& value);

// The character that a one-letter escape of a JSON string stands for (the letter after the
// backslash: '"', '\\', '/', 'b', 'f', 'n', 'r' or 't'); none for any other letter, 'u' included.
// Inline: both JSON readers of the engine call it for every escape they meet.
constexpr std::optional<char> simple_escape_char(char letter) {
  switch (letter) {
    case '"': case '\\': case '/': return letter;
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return std::nullopt;
  }
}

// "syntax error: a NUL byte at offset N": JSON text never holds a raw NUL byte.
std::string nul_byte_error(std::size_t at);

// What decoding a JSON text from outside may cost in memory: a fixed allowance plus a multiple of
// the text's size. Every shape of JSON then costs at most this much, however dense its values.
inline constexpr std::size_t kOutsideJsonCostAllowance = 16u << 20;
inline constexpr std::size_t kOutsideJsonCostPerByte = 16;

// "more values than a text of N bytes may hold": the refusal of a text whose values would cost
// more than its budget.
std::string json_cost_error(std::size_t text_bytes);

// What the values of a text of `text_bytes` bytes from outside may cost: kOutsideJsonCostAllowance
// plus kOutsideJsonCostPerByte per byte.
std::size_t outside_json_cost_budget(std::size_t text_bytes);

// An estimate of the memory, in bytes, that the values of one JSON text take once decoded, from
// one pass over the text that builds nothing; the pass stops as soon as the estimate passes
// `limit` (and then returns more than `limit`). A text that is not JSON gives its estimate up to
// the error.
std::size_t json_decoded_cost(std::string_view text, std::size_t limit);

namespace decoded_cost {

// Bytes that a decoded value takes beside its text, after the allocations of nlohmann's values
// with the standard containers on a 64-bit system: every value is a 16-byte slot, a member lives
// in a map node with its key, and containers and longer strings each add a heap block. A slot
// in an array counts double for the room a growing vector keeps.
inline constexpr std::size_t kArraySlotBytes = 32;
inline constexpr std::size_t kMemberNodeBytes = 96;
inline constexpr std::size_t kObjectBytes = 64;
inline constexpr std::size_t kArrayBytes = 32;
inline constexpr std::size_t kStringBytes = 48;
inline constexpr std::size_t kShortStringBytes = 15;  // kept inside the string itself

constexpr std::size_t text_heap_bytes(std::size_t length) {
  return length <= kShortStringBytes ? 0 : (length + 1 + 8 + 15) / 16 * 16;
}

}  // namespace decoded_cost

// The same estimate added up by any reader of a text, from the events it reads in order (a
// scalar, a string, a member name, the opening and closing of an array or object); each call
// tells whether the estimate is still within `limit`. Not shared between threads.
class DecodedCost {
 public:
  explicit DecodedCost(std::size_t limit) : limit_(limit) {}
  std::size_t cost() const { return cost_; }

  bool scalar() { return value(0); }
  bool string(std::size_t size) { return value(decoded_cost::kStringBytes + decoded_cost::text_heap_bytes(size)); }
  bool key(std::size_t size) { return add(decoded_cost::kMemberNodeBytes + decoded_cost::text_heap_bytes(size)); }
  bool open(bool array) {
    const bool within = value(array ? decoded_cost::kArrayBytes : decoded_cost::kObjectBytes);
    in_array_.push_back(array);
    return within;
  }
  void close() {
    if (!in_array_.empty()) in_array_.pop_back();
  }

 private:
  bool add(std::size_t bytes) {
    cost_ += bytes;
    return cost_ <= limit_;
  }
  // A value in an array takes a slot there; in an object the member's node holds it.
  bool value(std::size_t bytes) {
    return add(bytes + (in_array_.empty() || in_array_.back() ? decoded_cost::kArraySlotBytes : 0));
  }

  std::size_t limit_;
  std::size_t cost_ = 0;
  std::vector<bool> in_array_;  // for each open container: whether it is an array
};

// Parses one JSON text, the whole of it; the error is a short description ("syntax error while parsing value -
// invalid literal; last read: 'x'", "nesting deeper than 128 levels").
std::expected<nlohmann::json, std::string> parse_json(std::string_view text,
                                                      std::size_t max_depth = kOutsideJsonMaxDepth);

// The same for a text from outside the program, which is also refused (`json_cost_error`) when
// its values would cost more than kOutsideJsonCostAllowance plus kOutsideJsonCostPerByte per byte
// of the text, before anything is built. The text is read once when its size alone, or else one
// scan of it, shows that its values cannot pass that budget; otherwise a counting pass that
// builds nothing comes first.
// What parse_outside_json refuses before it reads a text, and with which error, in its order: a
// NUL byte, then (for a text large enough to need the check) nesting past the limit and values
// that would cost more than the budget. None when the reading may go ahead.
std::optional<std::string> outside_json_refusal(std::string_view text, std::size_t max_depth = kOutsideJsonMaxDepth);

std::expected<nlohmann::json, std::string> parse_outside_json(std::string_view text,
                                                              std::size_t max_depth = kOutsideJsonMaxDepth);

}  // namespace fellgrove::json
