#pragma once
// The program's configuration values: compiled defaults, chosen once and never changed (stored
// data depends on them: the reader account is found by its e-mail and opened with the password
// made from its PIN; pin reminders are scrambled with the key), and the few that "app.ini" may
// override, read with the same rules as its System and Window sections. Plain values; safe
// from any thread.

#include <string>
#include <string_view>

#include "config/ini_document.hpp"

namespace fellgrove {

// The 29-byte ASCII key with which pin reminders are scrambled before they are stored.
inline constexpr std::string_view kPinReminderKey = "Fellgrove-pin-reminder-key-01";

// The built-in reader account: its e-mail (lower case, no surrounding blanks), its four-digit
// PIN, and the template that turns the PIN into the account's password ("{}" is the PIN).
inline constexpr std::string_view kDefaultReaderAccountEmail = "reader@veyrith.local";
inline constexpr std::string_view kDefaultReaderAccountPin = "2468";
inline constexpr std::string_view kReaderPasswordTemplate = "veyrith-reader-pin:{}:local-only";

// The chat-completions endpoint that the AI settings start with.
inline constexpr std::string_view kDefaultAiEndpointUrl = "https://api.openai.com/v1/chat/completions";

struct AppConfig {
  std::string pin_reminder_key{kPinReminderKey};
  std::string reader_account_email{kDefaultReaderAccountEmail};
  std::string reader_account_pin{kDefaultReaderAccountPin};  // as configured; checked where it is used
  std::string reader_password_template{kReaderPasswordTemplate};
  std::string ai_endpoint_url{kDefaultAiEndpointUrl};

  friend bool operator==(const AppConfig&, const AppConfig&) = default;
};

// The compiled defaults with the overrides of `ini` applied: [Reader] "PIN".
AppConfig app_config_from(const IniDocument& ini);

// The compiled defaults with the overrides of the "app.ini" that read_app_ini() finds.
AppConfig read_app_config();

}  // namespace fellgrove
