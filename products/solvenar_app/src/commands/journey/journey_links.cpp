/*
 * Decides whether a link text may be opened and, if not, says why in plain words. Both checks trim
 * the text, parse it and then test the parsed parts, not the raw text. Parse failures of both go
 * through one table of descriptions; the checks differ in their error type.
 */
#include "commands/journey/journey_links.hpp"

#include <fmt/format.h>

#include "support/url/url.hpp"
#include "support/text.hpp"

namespace solvenar {
namespace {

constexpr std::string_view kParserPrefix = "Invalid URL: ";

struct Description {
  std::string_view failure;  // the standard's name of the fault, or its start
  std::string_view text;
};

// The first entry that the fault's name starts with wins, so a longer name must stand before a
// shorter one that begins it. The entries ending in "-" cover a whole family of faults.
constexpr Description kDescriptions[] = {
    {"missing-scheme-non-relative-URL", "relative URL without a base"},
    {"host-missing", "empty host"},
    {"domain-to-ASCII", "invalid international domain name"},
    {"domain-invalid-code-point", "invalid domain character"},
    {"host-invalid-code-point", "invalid domain character"},
    {"port-invalid", "invalid port number"},
    {"port-out-of-range", "invalid port number"},
    {"IPv4-", "invalid IPv4 address"},
    {"IPv6-", "invalid IPv6 address"},
};

// Leaves nothing of "/" or "//", which is how the meeting check finds a link without a real path.
std::string_view trim_slashes(std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

std::string url_failure_description(const fellgrove::CoreError& failure) {
  std::string_view name = failure.message;
  // "Invalid URL: host-missing" becomes "host-missing" and is then described as "empty host".
  if (name.starts_with(kParserPrefix)) name.remove_prefix(kParserPrefix.size());
  for (const auto& d : kDescriptions) {
    if (name.starts_with(d.failure)) return std::string(d.text);
  }
  // A fault without an entry is shown by its own name.
  return std::string(name);
}

fellgrove::Result<std::string> validate_zoom_meeting_link(std::string_view link, std::string_view meeting_host) {
  auto url = fellgrove::url::Url::parse(fellgrove::text::trim(link));
  if (!url) {
    return fellgrove::fail(fellgrove::CoreError::validation("The Zoom meeting link is invalid: " +
                                                            url_failure_description(url.error())));
  }
  // Only this side is lowercased, so meeting_host must be configured in lower case. The dot put
  // before it matters: for example.com, "eu.example.com" passes and "notexample.com" does not.
  const std::string host = fellgrove::text::ascii_lowercase(url->hostname());
  // GCC 12 takes the standard library's inlined copy in "literal" + string for an overlapping one
  // (a false -Wrestrict of that compiler).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  const bool on_host = host == meeting_host || host.ends_with("." + std::string(meeting_host));
#pragma GCC diagnostic pop
  if (url->scheme() != "https" || !on_host || trim_slashes(url->pathname()).empty()) {
    return fellgrove::fail(
        fellgrove::CoreError::validation(fmt::format("Seralune meetings require an HTTPS {} link", meeting_host)));
  }
  return url->href();
}

std::expected<std::string, std::string> validate_external_link(std::string_view link) {
  std::string completed(fellgrove::text::trim(link));
  if (!completed.empty() && completed.find("://") == std::string::npos &&
      (completed.starts_with("www.") || completed.find('.') != std::string::npos)) {
    completed = "https://" + completed;
  }
  auto url = fellgrove::url::Url::parse(completed);
  if (!url) return std::unexpected("The journey link is invalid: " + url_failure_description(url.error()));
  if (url->scheme() != "https" && url->scheme() != "http") {
    return std::unexpected(std::string("Only HTTP and HTTPS journey links can be opened"));
  }
  return url->href();
}

}  // namespace solvenar
