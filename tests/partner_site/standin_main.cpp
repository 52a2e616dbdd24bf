// partner-site-standin [--listen 127.0.0.1:PORT] [--tls [--ca-out FILE]] [--demo]
// Runs the stand-in partner site until SIGINT or SIGTERM. When it is ready it prints
// "partner-site-standin listening on URL" and flushes; with --tls the test authority's
// certificate is written to FILE first, so a program can trust the site without switching
// verification off.

#include <signal.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "partner_site.hpp"
#include "route_kit.hpp"

namespace {

int usage(std::string_view problem) {
  std::cerr << "partner-site-standin: " << problem << "\n"
            << "usage: partner-site-standin [--listen 127.0.0.1:PORT] [--tls [--ca-out FILE]] [--demo]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace solvenar::partner_site;
  PartnerSiteOptions options;
  std::optional<std::filesystem::path> ca_out;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--tls") {
      options.tls = true;
    } else if (arg == "--demo") {
      options.demo = true;
    } else if (arg == "--listen" && i + 1 < argc) {
      const std::string_view address = argv[++i];
      constexpr std::string_view host = "127.0.0.1:";
      const auto port = address.starts_with(host) ? parse_integer(address.substr(host.size())) : std::nullopt;
      if (!port || *port < 0 || *port > 65535) return usage("--listen takes 127.0.0.1:PORT (loopback only)");
      options.port = static_cast<int>(*port);
    } else if (arg == "--ca-out" && i + 1 < argc) {
      ca_out = argv[++i];
    } else {
      return usage("unknown option " + std::string(arg));
    }
  }
  if (ca_out && !options.tls) return usage("--ca-out needs --tls");

  // Block the stop signals before the server's threads start, so that only sigwait sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  try {
    PartnerSite site(options);
    if (ca_out) site.write_ca_file(*ca_out);
    std::cout << "partner-site-standin listening on " << site.base_url() << std::endl;
    int received = 0;
    sigwait(&stop_signals, &received);
  } catch (const std::exception& e) {
    std::cerr << "partner-site-standin: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
