// solvenar-app-host [--listen 127.0.0.1:PORT]: the program's back end behind loopback HTTP.

#include <cstdio>
#include <string>
#include <string_view>

#include "identity/product.hpp"
#include "lib/startup.hpp"
#include "shell/host/host_shell.hpp"

int main(int argc, char** argv) {
  using namespace solvenar;
  ListenAddress address;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A trailing --listen without a value fails this test and ends in the usage message with exit
    // code 2. When the option is repeated, the last address wins.
    if (arg == "--listen" && i + 1 < argc) {
      auto parsed = parse_listen_address(argv[++i]);
      if (!parsed) {
        std::fprintf(stderr, "solvenar-app-host: --listen takes a loopback address 127.0.0.1:PORT\n");
        return 2;
      }
      address = *parsed;
    } else {
      std::fprintf(stderr, "usage: solvenar-app-host [--listen 127.0.0.1:PORT]\n");
      return 2;
    }
  }

  AppContext context = build_context_on_startup_thread(embedded_front_end());
  std::unique_ptr<HostShell> host;
  try {
    // Construction already binds the listening socket, so a port in use throws here.
    host = std::make_unique<HostShell>(std::move(context), address);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    stop_program(kBuildFailureText);
  }
  // Setup must succeed before serve, which prints the ready line and does not return.
  if (auto ready = host->setup(); !ready) stop_program(setup_failure_text(ready.error()));
  host->serve();
}
