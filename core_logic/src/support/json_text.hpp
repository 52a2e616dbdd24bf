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

#include <nlohmann/json.hpp>

namespace fellgrove::json {

// The nesting limit for JSON that comes from outside (partner replies, templates).
inline constexpr std::size_t kOutsideJsonMaxDepth = 128;

std::string canonical_json(const nlohmann::json& value);
std::string record_json(const nlohmann::ordered_json& value);

// The character that a one-letter escape of a JSON string stands for (the letter after the
// backslash: '"', '\\', '/', 'b', 'f', 'n', 'r' or 't'); none for any other letter, 'u' included.
std::optional<char> simple_escape_char(char letter);

// "syntax error: a NUL byte at offset N": JSON text never holds a raw NUL byte.
std::string nul_byte_error(std::size_t at);

// What decoding a JSON text from outside may cost in memory: a fixed allowance plus a multiple of
// the text's size. Every shape of JSON then costs at most this much, however dense its values.
inline constexpr std::size_t kOutsideJsonCostAllowance = 16u << 20;
inline constexpr std::size_t kOutsideJsonCostPerByte = 16;

// "more values than a text of N bytes may hold": the refusal of a text whose values would cost
// more than its budget.
std::string json_cost_error(std::size_t text_bytes);

// An estimate of the memory, in bytes, that the values of one JSON text take once decoded, from
// one pass over the text that builds nothing; the pass stops as soon as the estimate passes
// `limit` (and then returns more than `limit`). A text that is not JSON gives its estimate up to
// the error.
std::size_t json_decoded_cost(std::string_view text, std::size_t limit);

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
