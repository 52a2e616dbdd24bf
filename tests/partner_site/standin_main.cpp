// partner-site-standin [--listen 127.0.0.1:PORT] [--tls [--ca-out FILE]] [--demo] [--inline-pictures]
//                      [--journal FILE]
// Runs the stand-in partner site until SIGINT or SIGTERM. When it is ready it prints
// "partner-site-standin listening on URL" and flushes; with --tls the test authority's
// certificate is written to FILE first, so a program can trust the site without switching
// verification off. --journal appends one JSON line per request ({"method", "path", "route",
// "status"}; no headers or bodies, so no credentials) for tests in other processes.
// --inline-pictures sends member pictures as data addresses, so that a browser or window that
// does not trust the test authority (the demonstration's) still shows them.

#include <signal.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "partner_site.hpp"
#include "route_kit.hpp"

namespace {

int usage(std::string_view problem) {
  std::cerr << "partner-site-standin: " << problem << "\n"
            << "usage: partner-site-standin [--listen 127.0.0.1:PORT] [--tls [--ca-out FILE]] [--demo]"
               " [--inline-pictures] [--journal FILE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace solvenar::partner_site;
  PartnerSiteOptions options;
  std::optional<std::filesystem::path> ca_out;
  std::optional<std::filesystem::path> journal;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--tls") {
      options.tls = true;
    } else if (arg == "--demo") {
      options.demo = true;
    } else if (arg == "--inline-pictures") {
      options.inline_pictures = true;
    } else if (arg == "--listen" && i + 1 < argc) {
      const std::string_view address = argv[++i];
      constexpr std::string_view host = "127.0.0.1:";
      const auto port = address.starts_with(host) ? parse_integer(address.substr(host.size())) : std::nullopt;
      if (!port || *port < 0 || *port > 65535) return usage("--listen takes 127.0.0.1:PORT (loopback only)");
      options.port = static_cast<int>(*port);
    } else if (arg == "--ca-out" && i + 1 < argc) {
      ca_out = argv[++i];
    } else if (arg == "--journal" && i + 1 < argc) {
      journal = argv[++i];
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

  std::ofstream journal_out;
  std::mutex journal_lock;
  if (journal) {
    journal_out.open(*journal, std::ios::app);
    if (!journal_out) return usage("cannot write " + journal->string());
    options.on_request = [&](const SiteRequest& request) {
      const nlohmann::json line = {
          {"method", request.method}, {"path", request.path}, {"route", request.route}, {"status", request.status}};
      std::lock_guard lock(journal_lock);
      journal_out << line.dump() << std::endl;
    };
  }

  try {
    PartnerSite site(std::move(options));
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
