#pragma once
// Redaction of log lines: words that look like e-mail addresses or tokens never reach the log.

#include <string>
#include <string_view>

namespace fellgrove {

// Splits at runs of Unicode white space, redacts each word, joins with single spaces.
std::string redact_log_message(std::string_view message);

// The same redaction of each word, with the white space between the words kept as it stands
// (for text quoted inside a message, such as a reply excerpt).
std::string redact_words_in_place(std::string_view text);

// "[redacted-email]" for a word with "@" and "."; "[redacted-token]" for a word of more than
// 23 bytes made only of ASCII letters, digits, "-" and "_"; otherwise the word itself.
std::string redact_log_value(std::string_view word);

}  // namespace fellgrove
