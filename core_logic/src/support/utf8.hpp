#pragma once
// UTF-8 validation, decoding and encoding, and counting and cutting text in Unicode scalar
// values (the unit in which the system measures every length it checks).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fellgrove::utf8 {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid(std::string_view text);

// The length in bytes of the well-formed sequence that starts at `pos`; 0 when none starts there.
std::size_t sequence_length(std::string_view text, std::size_t pos);

// The scalar values of `text`, or nothing when it is not valid UTF-8.
std::optional<std::u32string> decode(std::string_view text);

// Appends the UTF-8 form of one scalar value (surrogates and values above U+10FFFF give U+FFFD).
void append(std::string& out, char32_t code_point);
std::string encode(std::u32string_view code_points);

// Decodes the scalar value that starts at `pos` and advances `pos` past it. The text must be
// valid UTF-8 (callers validate first); an invalid byte yields U+FFFD and advances one byte.
char32_t next(std::string_view text, std::size_t& pos);

// `bytes` as UTF-8 text, each byte that does not start a valid sequence replaced by U+FFFD.
std::string lossy(std::string_view bytes);

// Number of scalar values in valid UTF-8 text.
std::size_t length(std::string_view text);

// The longest prefix of `text` that holds at most `max_chars` scalar values.
std::string_view prefix(std::string_view text, std::size_t max_chars);

}  // namespace fellgrove::utf8
