#pragma once
// Redaction of log lines: words that look like e-mail addresses or tokens never reach the log,
// nor do credentials of the HTTP "Basic" and "Bearer" schemes.

#include <string>
#include <string_view>

namespace fellgrove {

inline constexpr std::string_view kRedactedCredential = "[redacted-credential]";

// `text` with the credential after every "Basic" or "Bearer" (any letter case, a whole word, then
// spaces or tabs) replaced by kRedactedCredential: for Basic, Base64 (padded or not) of a text
// with a ":"; for Bearer, a token68 run of at least 8 characters that is not only letters. The
// rest of the text is kept byte for byte.
std::string redact_authorization_credentials(std::string_view text);

// Splits at runs of Unicode white space, redacts each word, joins with single spaces.
std::string redact_log_message(std::string_view message);

// "[redacted-email]" for a word with "@" and "."; "[redacted-token]" for a word of more than
// 23 bytes made only of ASCII letters, digits, "-" and "_"; otherwise the word itself.
std::string redact_log_value(std::string_view word);

}  // namespace fellgrove
