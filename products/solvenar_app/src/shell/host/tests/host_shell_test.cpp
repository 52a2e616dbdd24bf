// The host in this process, for callers that run its loop themselves (benchmarks): it goes away
// cleanly while a browser still holds an event stream and a command has just been answered.

#include <gtest/gtest.h>

#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "assets/embedded_asset_table.hpp"
#include "shell/host/host_shell.hpp"
#include "support/temp_folder.hpp"

namespace solvenar {
namespace {

asio::ip::tcp::socket connect_to(asio::io_context& io, std::uint16_t port) {
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  return socket;
}

// Sends one request and reads up to the end of the answer's head.
std::string exchange_head(asio::ip::tcp::socket& socket, const std::string& request) {
  asio::write(socket, asio::buffer(request));
  asio::streambuf buffer;
  asio::read_until(socket, buffer, "\r\n\r\n");
  return {asio::buffers_begin(buffer.data()), asio::buffers_end(buffer.data())};
}

TEST(HostShell, GoesAwayWhileAStreamIsOpenAndACommandWasJustAnswered) {
  const fellgrove::testing::TempFolder folder;
  SetupServices services = default_setup_services();
  services.read_configuration = [path = folder.path()]() -> fellgrove::Result<fellgrove::Configuration> {
    fellgrove::Configuration c;
    c.boot.user_data_folder = path.string();
    return c;
  };
  auto host = std::make_unique<HostShell>(build_app_context(embedded_front_end()), ListenAddress{}, services);
  ASSERT_TRUE(host->setup());
  host->start_serving();
  std::thread loop([&] { host->io().run(); });

  asio::io_context client;
  const std::string address = "127.0.0.1:" + std::to_string(host->port());
  auto stream = connect_to(client, host->port());
  EXPECT_NE(exchange_head(stream, "GET /events?ipc=" + host->token() + " HTTP/1.1\r\nHost: " + address + "\r\n\r\n")
                .find("text/event-stream"),
            std::string::npos);
  auto call = connect_to(client, host->port());
  const std::string body = R"({"cmd":"get_product_metadata","args":{}})";
  EXPECT_NE(exchange_head(call, "POST /ipc HTTP/1.1\r\nHost: " + address + "\r\nX-Solvenar-IPC: " + host->token() +
                                    "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body)
                .find("200"),
            std::string::npos);

  host->io().stop();
  loop.join();
  host.reset();  // must neither wait for the open stream nor touch freed sockets
  SUCCEED();
}

}  // namespace
}  // namespace solvenar
