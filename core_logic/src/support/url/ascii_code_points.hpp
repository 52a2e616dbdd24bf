#pragma once
// The ASCII classes of code points that the URL and host parsers test.

namespace fellgrove::url {

inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace fellgrove::url
