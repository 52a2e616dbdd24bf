#pragma once
// The partner site as the client addresses it: its base address (https, no trailing slash) and
// its domain (the base address's host without a leading "www."), which the image cache and the
// missing-route message name. A plain value; safe from any thread.

#include <string>
#include <string_view>

#include "support/core_error.hpp"

namespace fellgrove::wordpress {

inline constexpr std::string_view kDefaultPartnerSiteAddress = "https://www.orlendel.example";

struct PartnerSite {
  std::string base_address;  // "https://www.orlendel.example"
  std::string domain;        // "orlendel.example"

  // The partner site's lost-password page.
  std::string lost_password_address() const { return base_address + "/my-account/lost-password/"; }
};

// The site of a base address: trailing slashes dropped, the domain taken from the parsed host.
// A text that does not parse as a URL with a host is a Validation error.
Result<PartnerSite> partner_site_for(std::string_view base_address);

// The site of the compiled default address.
const PartnerSite& default_partner_site();

}  // namespace fellgrove::wordpress
