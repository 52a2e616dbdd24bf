/*
 * Builds the policy text in two passes: first the directives with a bare 'self', then, when an
 * origin is given, a copy with that origin added after each 'self'.
 */
#include "assets/content_security_policy.hpp"

namespace solvenar {

std::string content_security_policy(std::span<const std::string_view> script_hashes, std::string_view own_origin) {
  std::string scripts = "script-src 'self'";
  // The hashes are joined as they come, so each must already carry its single quotes.
  for (auto h : script_hashes) {
    scripts += ' ';
    scripts += h;
  }
  std::string frames = "frame-src";
  for (auto f : kPlayerFrameSources) {
    frames += ' ';
    frames += f;
  }
  std::string policy = "default-src 'self'; " + scripts +
                       "; style-src 'self' 'unsafe-inline'; font-src 'self' data:; img-src 'self' data: blob: https:; "
                       "media-src 'self' data: blob: https:; connect-src 'self'; worker-src 'self' blob:; " +
                       frames + "; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
  if (own_origin.empty()) return policy;
  std::string out;
  const std::string_view self = "'self'";
  for (std::size_t at = 0;;) {
    const auto next = policy.find(self, at);
    // The search runs over `policy` and resumes behind the last match, so inserted origins are not
    // scanned again.
    if (next == std::string::npos) {
      out += policy.substr(at);
      return out;
    }
    out += policy.substr(at, next + self.size() - at);
    out += ' ';
    out += own_origin;
    at = next + self.size();
  }
}

}  // namespace solvenar
