#include "config/app_config.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "config/boot_config.hpp"
#include "support/url/url.hpp"
#include "support/text.hpp"

namespace fellgrove {

namespace {

CoreError refused_site_address(std::string_view why) {
  // The configured text is not repeated: it might carry credentials.
  return CoreError::validation(fmt::format("Invalid [Partner] Site Address in app.ini: {}", why));
}

bool is_loopback_host(const url::Url& address) {
  switch (address.host_kind()) {
    case url::HostKind::Ipv4: return address.hostname().starts_with("127.");
    case url::HostKind::Ipv6: return address.hostname() == "[::1]";
    case url::HostKind::Domain: return address.hostname() == "localhost";
    default: return false;
  }
}

// A configured value that is empty after trimming counts as absent.
std::optional<std::string_view> configured(const IniDocument& ini, std::string_view section, std::string_view key) {
  auto value = ini.get(section, key);
  if (!value || text::is_blank(*value)) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string_view> reader_pin_digits(std::string_view pin) {
  const std::string_view digits = text::trim(pin);
  const bool four_digits =
      digits.size() == 4 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!four_digits) return std::nullopt;
  return digits;
}

Result<PartnerSite> partner_site_from_address(std::string_view configured_address) {
  auto address = url::Url::parse(text::trim(configured_address));
  if (!address) return fail(refused_site_address(address.error().message));
  const bool https = address->scheme() == "https";
  const bool loopback_http = address->scheme() == "http" && is_loopback_host(*address);
  if (!https && !loopback_http) {
    return fail(refused_site_address("the address must use https (plain http only for a loopback host)"));
  }
  if (!address->username().empty() || !address->password().empty()) {
    return fail(refused_site_address("the address must not carry a user name or password"));
  }
  if (address->query() || address->fragment()) {
    return fail(refused_site_address("the address must not carry a query or fragment"));
  }
  std::string href = address->href();
  while (href.ends_with('/')) href.pop_back();
  std::string domain = address->hostname();
  if (domain.starts_with("www.")) domain.erase(0, 4);
  return PartnerSite{std::move(href), std::move(domain)};
}

Result<AppConfig> app_config_from(const IniDocument& ini) {
  AppConfig config;
  if (auto pin = ini.get("Reader", "PIN")) {
    // Refused here, before anything is written: a PIN no sign-in can use would otherwise let
    // every bootstrap write the seed again before it fails.
    if (!reader_pin_digits(*pin)) {
      return fail(CoreError::validation(fmt::format("Invalid [Reader] PIN in app.ini: {}", kReaderPinRefused)));
    }
    config.reader_account_pin = std::string(*pin);
  }
  if (auto address = configured(ini, "Partner", "Site Address")) {
    auto site = partner_site_from_address(*address);
    if (!site) return fail(site.error());
    config.partner_site_address = std::move(site->address);
    config.partner_domain = std::move(site->domain);
  }
  if (auto ca_file = configured(ini, "Partner", "CA File")) config.partner_ca_file = std::filesystem::path(*ca_file);
  return config;
}

}  // namespace fellgrove
