#pragma once
// Text helpers used across the engine: trimming by the Unicode White_Space property, ASCII-only
// case folding (for names compared "without regard to ASCII letter case"), full Unicode
// lower-casing in the root locale, and escaping control characters for log lines.

#include <string>
#include <string_view>

namespace fellgrove::text {

// The 25 code points of the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// `text` without leading and trailing White_Space characters; invalid bytes count as text.
std::string_view trim(std::string_view text);
bool is_blank(std::string_view text);

char ascii_lower(char c);
char ascii_upper(char c);
std::string ascii_lowercase(std::string_view text);
std::string ascii_uppercase(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);

// Full Unicode lower-casing (root locale, so no language-specific rules). Invalid UTF-8 is
// returned with only its ASCII letters lowered.
std::string unicode_lowercase(std::string_view text);

// Outside text placed into a log line: control characters (C0, DEL, C1) and the bidirectional
// controls (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) become "\n", "\r", "\t" or
// "\u{XX}" forms, so one line stays one line and reads in the order it was written.
std::string escape_control_chars(std::string_view text);

}  // namespace fellgrove::text
