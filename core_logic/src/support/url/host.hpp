#pragma once
// URL hosts: domains (mapped to ASCII through IDNA, UTS #46 non-transitional, via ICU), IPv4
// addresses in every number form URLs allow (decimal, octal, hex, 1 to 4 parts), IPv6 addresses
// with compression and embedded IPv4, and the opaque hosts of non-special schemes. Parsing yields
// the host in its serialised form. Safe from any thread (the IDNA table is built once).

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace fellgrove::url {

enum class HostKind { Domain, Ipv4, Ipv6, Opaque, Empty };

struct Host {
  HostKind kind = HostKind::Empty;
  std::string serialized;  // "example.com", "192.168.0.1", "[::1]", or "" for the empty host
};

// The URL parser's failure reasons (validation errors that end parsing), named as short texts.
using HostError = std::string_view;

// `input` is the host text as written (UTF-8, still percent-encoded); `is_opaque` for hosts of
// non-special schemes.
std::expected<Host, HostError> parse_host(std::string_view input, bool is_opaque);

// Domain to ASCII: the IDNA mapping of a domain that is not ASCII (an ASCII one is lower-cased),
// then the empty and forbidden-code-point checks.
std::expected<std::string, HostError> domain_to_ascii(std::string_view domain);

std::expected<std::uint32_t, HostError> parse_ipv4(std::string_view input);
std::expected<std::array<std::uint16_t, 8>, HostError> parse_ipv6(std::u32string_view input);
std::string serialize_ipv4(std::uint32_t address);
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address);  // without brackets

}  // namespace fellgrove::url
