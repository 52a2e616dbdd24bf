#pragma once
// The percent-encode sets of URLs and the encoders built on them: one code point or a whole text
// written as UTF-8 with every byte of the set as "%XX" (upper-case hex), percent-decoding, and the
// application/x-www-form-urlencoded serialiser used for query pairs. Pure functions; safe from
// any thread.

#include <string>
#include <string_view>

namespace fellgrove::url {

enum class EncodeSet {
  C0Control,     // C0 controls and everything above "~"
  Fragment,      // C0Control + space " < > `
  Query,         // C0Control + space " # < >
  SpecialQuery,  // Query + '
  Path,          // Query + ? ^ ` { }
  Userinfo,      // Path + / : ; = @ [ \ ] |
  Component,     // Userinfo + $ % & + ,
  Unreserved,    // Component + ! ' ( ) *: all but the letters, digits and "-._~" that mean themselves anywhere
};

// True when the ASCII byte `c` (0x00..0x7F) is in the set; every byte above 0x7F always is.
bool in_encode_set(unsigned char c, EncodeSet set);

// Appends the UTF-8 form of `code_point`, each byte in the set percent-encoded.
void append_percent_encoded(std::string& out, char32_t code_point, EncodeSet set);

// Percent-encodes every byte of the UTF-8 text `text` that is in the set.
std::string percent_encode(std::string_view text, EncodeSet set);

// "%XX" sequences with two hex digits become their byte; every other byte stays as it is.
std::string percent_decode(std::string_view text);

// The application/x-www-form-urlencoded byte serialiser: ASCII letters, digits and "*-._" kept,
// space as "+", every other byte as "%XX".
void append_form_urlencoded(std::string& out, std::string_view text);
std::string form_urlencode_pair(std::string_view name, std::string_view value);

}  // namespace fellgrove::url
