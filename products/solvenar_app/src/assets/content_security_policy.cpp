#include "assets/content_security_policy.hpp"

namespace solvenar {

std::string content_security_policy(std::span<const std::string_view> script_hashes) {
  std::string scripts = "script-src 'self'";
  for (auto h : script_hashes) {
    scripts += ' ';
    scripts += h;
  }
  std::string frames = "frame-src";
  for (auto f : kPlayerFrameSources) {
    frames += ' ';
    frames += f;
  }
  return "default-src 'self'; " + scripts +
         "; style-src 'self' 'unsafe-inline'; font-src 'self' data:; img-src 'self' data: blob: https:; "
         "media-src 'self' data: blob: https:; connect-src 'self'; worker-src 'self' blob:; " +
         frames + "; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

}  // namespace solvenar
