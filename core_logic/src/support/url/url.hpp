#pragma once
// A parsed URL after the WHATWG URL standard: special schemes (http, https, ws, wss, ftp, file)
// with their hosts, default ports and dot-segment rules, other schemes with opaque hosts or
// opaque paths, and resolution against a base URL. `Url::parse` is the one way in; the
// accessors give the parts as a browser's URL object names them, so "https://a.b:8443/x?y#z"
// has protocol "https:", host "a.b:8443", pathname "/x", search "?y", hash "#z".
//
// A Url is a plain value (copyable, no shared state); every member is safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/url/host.hpp"
#include "support/core_error.hpp"

namespace fellgrove::url {

class Url {
 public:
  // Parses `input` (UTF-8) against the optional `base`. A failure is a Validation error
  // "Invalid URL: <reason>", the reason being the standard's name for the fault. The input is
  // not repeated in the text: it may carry user information or other values not to be logged.
  static Result<Url> parse(std::string_view input, const Url* base = nullptr);
  static Result<Url> parse(std::string_view input, std::string_view base);

  std::string href() const;            // the serialisation
  std::string href_without_fragment() const;
  std::string origin() const;          // "https://a.b:8443", or "null" for an opaque origin
  bool same_origin(const Url& other) const;

  const std::string& scheme() const { return scheme_; }  // "https" (no colon)
  std::string protocol() const { return scheme_ + ":"; }
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  bool has_host() const { return host_.has_value(); }
  HostKind host_kind() const { return host_ ? host_->kind : HostKind::Empty; }
  // The serialised host without port ("" when there is none); domains in lower-case ASCII.
  std::string hostname() const { return host_ ? host_->serialized : std::string(); }
  std::string host() const;            // hostname and ":port" when the port is not the default
  std::optional<std::uint16_t> port() const { return port_; }
  std::uint16_t port_or_default() const;  // the explicit port, else the scheme's default, else 0
  std::string pathname() const;
  bool has_opaque_path() const { return opaque_path_.has_value(); }
  const std::optional<std::string>& query() const { return query_; }      // without "?"
  const std::optional<std::string>& fragment() const { return fragment_; }  // without "#"
  std::string search() const;          // "?" + query, or "" when the query is absent or empty
  std::string hash() const;            // "#" + fragment, or "" when absent or empty
  bool is_special() const;

  // Appends already-encoded query text: "&" + `encoded` after an existing query, else sets it.
  void append_query(std::string_view encoded);

  friend bool operator==(const Url& a, const Url& b) { return a.href() == b.href(); }

 private:
  friend class Parser;
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<Host> host_;
  std::optional<std::uint16_t> port_;
  std::optional<std::string> opaque_path_;
  std::vector<std::string> path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// The default port of a special scheme ("http" 80, "https" 443, "ws" 80, "wss" 443, "ftp" 21).
std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

}  // namespace fellgrove::url
