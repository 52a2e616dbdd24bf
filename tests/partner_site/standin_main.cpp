// partner-site-standin [--listen 127.0.0.1:PORT] [--tls [--ca-out FILE]] [--demo] [--inline-pictures]
//                      [--journal FILE] [--script-stdin]
// Runs the stand-in partner site until SIGINT or SIGTERM. When it is ready it prints
// "partner-site-standin listening on URL" and flushes; with --tls the test authority's
// certificate is written to FILE first, so a program can trust the site without switching
// verification off. --journal appends one JSON line per request ({"method", "path", "route",
// "status"}; no headers or bodies, so no credentials) for tests in other processes.
// --inline-pictures sends member pictures as data addresses, so that a browser or window that
// does not trust the test authority (the demonstration's) still shows them.
// --script-stdin reads script lines from standard input, one JSON object per line (script_line.hpp:
// {"script": ROUTE, "replies": [...]}), so that a test in another process can make a route fail or
// answer late; each line is answered on standard output with "partner-site-standin scripted ROUTE"
// once it holds, or "partner-site-standin refused the script line: WHY".

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "partner_site.hpp"
#include "route_kit.hpp"
#include "script_line.hpp"

namespace {

int usage(std::string_view problem) {
  std::cerr << "partner-site-standin: " << problem << "\n"
            << "usage: partner-site-standin [--listen 127.0.0.1:PORT] [--tls [--ca-out FILE]] [--demo]"
               " [--inline-pictures] [--journal FILE] [--script-stdin]\n";
  return 2;
}

// The script lines that standard input has completed since the last call; `open` turns false at
// its end. A line longer than the bound is dropped whole (and refused as not a JSON object).
class ScriptInput {
 public:
  bool open = true;

  std::vector<std::string> read_lines() {
    std::vector<std::string> lines;
    char chunk[4096];
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got <= 0) {
      open = false;
      return lines;
    }
    pending_.append(chunk, static_cast<std::size_t>(got));
    for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
      lines.push_back(pending_.substr(0, end));
      pending_.erase(0, end + 1);
    }
    if (pending_.size() > kLongestLine) pending_ = "too long";
    return lines;
  }

 private:
  static constexpr std::size_t kLongestLine = 1024 * 1024;
  std::string pending_;
};

void apply_script_line(solvenar::partner_site::PartnerSite& site, std::string_view line) {
  if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
  auto parsed = solvenar::partner_site::parse_script_line(line);
  if (!parsed) {
    std::cout << "partner-site-standin refused the script line: " << parsed.error() << std::endl;
    return;
  }
  site.script(parsed->route, std::move(parsed->replies));
  std::cout << "partner-site-standin scripted " << parsed->route << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace solvenar::partner_site;
  PartnerSiteOptions options;
  std::optional<std::filesystem::path> ca_out;
  std::optional<std::filesystem::path> journal;
  bool script_stdin = false;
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
    } else if (arg == "--script-stdin") {
      script_stdin = true;
    } else {
      return usage("unknown option " + std::string(arg));
    }
  }
  if (ca_out && !options.tls) return usage("--ca-out needs --tls");

  // Block the stop signals before the server's threads start, so that only the signal descriptor
  // below sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  const int stop_fd = signalfd(-1, &stop_signals, SFD_CLOEXEC);
  if (stop_fd < 0) return usage("cannot wait for the stop signals");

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
    ScriptInput input;
    input.open = script_stdin;
    for (bool stopped = false; !stopped;) {
      pollfd watched[] = {{.fd = stop_fd, .events = POLLIN, .revents = 0},
                          {.fd = input.open ? STDIN_FILENO : -1, .events = POLLIN, .revents = 0}};
      if (::poll(watched, 2, -1) < 0) continue;  // interrupted
      stopped = (watched[0].revents & POLLIN) != 0;
      if (!stopped && watched[1].revents != 0) {
        for (const auto& line : input.read_lines()) apply_script_line(site, line);
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "partner-site-standin: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
