#pragma once
// The program's configuration values: compiled defaults, chosen once and never changed (stored
// data depends on them: the reader account is found by its e-mail and opened with the password
// made from its PIN; pin reminders are scrambled with the key; the endpoint elements carry the
// partner site address), and the few that "app.ini" may override, read with the same rules as
// its System and Window sections: [Reader] "PIN", [Partner] "Site Address" and "CA File".
//
// The partner site address must be https; plain http is accepted only for a loopback host
// (127.0.0.0/8, [::1], localhost). A configured address that breaks this rule, or that carries
// a user name, password, query or fragment, refuses the whole configuration with a Validation
// error (the program does not start); so does a configured PIN that is not four ASCII digits
// once trimmed. No value is ever half applied. An empty "Site Address" or "CA File" counts as
// absent. Plain values; safe from any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/ini_document.hpp"

namespace fellgrove {

// The 29-byte ASCII key with which pin reminders are scrambled before they are stored.
inline constexpr std::string_view kPinReminderKey = "Fellgrove-pin-reminder-key-01";

// The built-in reader account: its e-mail (lower case, no surrounding blanks), its four-digit
// PIN, and the template that turns the PIN into the account's password ("{}" is the PIN): a
// 22-character prefix and a 4-character suffix, so every reader password has 30 characters.
inline constexpr std::string_view kDefaultReaderAccountEmail = "reader@veyrith.local";
inline constexpr std::string_view kDefaultReaderAccountPin = "2468";
inline constexpr std::string_view kReaderPasswordTemplate = "veyrith-reader-pin-v1:{}:loc";

// The chat-completions endpoint that the AI settings start with.
inline constexpr std::string_view kDefaultAiEndpointUrl = "https://api.openai.com/v1/chat/completions";

// The partner site: its base address (no trailing "/") and its domain, the host name without
// the "www." prefix (no port).
inline constexpr std::string_view kDefaultPartnerSiteAddress = "https://www.orlendel.example";
inline constexpr std::string_view kDefaultPartnerDomain = "orlendel.example";

// The video-meeting service's host (lower case, no scheme, port or path): a meeting link must be
// https on this host or one of its subdomains. Compiled in; app.ini does not change it.
inline constexpr std::string_view kSeraluneMeetingHost = "zoom.us";

inline constexpr std::string_view kReaderPinRefused = "Veyrith PIN must contain four digits";

// The PIN rule: trimmed of white space, exactly four ASCII digits; those digits, or nothing.
std::optional<std::string_view> reader_pin_digits(std::string_view pin);

// A public IPv4 address the interview room "connects" a datagram socket to, only so the system
// names the outgoing interface whose address the room advertises; nothing is ever sent to it.
inline constexpr std::string_view kLanProbeAddress = "8.8.8.8";

struct PartnerSite {
  std::string address;
  std::string domain;
};

struct AppConfig {
  std::string pin_reminder_key{kPinReminderKey};
  std::string reader_account_email{kDefaultReaderAccountEmail};
  std::string reader_account_pin{kDefaultReaderAccountPin};  // as configured, passing the PIN rule
  std::string reader_password_template{kReaderPasswordTemplate};
  std::string ai_endpoint_url{kDefaultAiEndpointUrl};
  std::string partner_site_address{kDefaultPartnerSiteAddress};
  std::string partner_domain{kDefaultPartnerDomain};
  std::optional<std::filesystem::path> partner_ca_file;  // PEM roots trusted besides the system's
  std::string seralune_meeting_host{kSeraluneMeetingHost};
  std::string lan_probe_address{kLanProbeAddress};

  friend bool operator==(const AppConfig&, const AppConfig&) = default;
};

// A configured partner site address checked and normalised (the URL's serialisation without a
// trailing "/"), with its domain.
Result<PartnerSite> partner_site_from_address(std::string_view configured);

// The compiled defaults with the overrides of `ini` applied, or the refusal of a value.
Result<AppConfig> app_config_from(const IniDocument& ini);

}  // namespace fellgrove
