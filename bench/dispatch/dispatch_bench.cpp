// Round trips of one trivial command (get_product_metadata): through the dispatcher on the
// runtime, and through the headless host from a loopback client; beside them an empty post to
// an asio pool and a bare loopback HTTP request to a minimal server, measured in the same run.
// Also: an embedded file's lookup plus decompression against plain brotli decoding of its stream.

#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/thread_pool.hpp>
#include <asio/write.hpp>

#include <filesystem>
#include <future>
#include <thread>

#include "assets/embedded_asset_table.hpp"
#include "lib/command_registry.hpp"
#include "lib/dispatcher.hpp"
#include "lib/session_gate.hpp"
#include "lib/startup.hpp"
#include "shell/host/host_shell.hpp"

namespace solvenar {
namespace {

void BM_EmptyAsioPost(benchmark::State& state) {
  asio::thread_pool pool(2);
  for (auto _ : state) {
    std::promise<void> done;
    asio::post(pool, [&] { done.set_value(); });
    done.get_future().wait();
  }
  pool.join();
}
BENCHMARK(BM_EmptyAsioPost)->UseRealTime();

void BM_DispatchTrivialCommand(benchmark::State& state) {
  Runtime runtime(2, 1);
  Dispatcher dispatcher(command_registry(), runtime, nullptr, require_session_check());
  auto states = std::make_shared<StateRegistry>();
  states->manage(std::string(state_key::log), fellgrove::new_log_state());
  dispatcher.set_states(states);
  for (auto _ : state) {
    std::promise<Reply> done;
    dispatcher.invoke_handler(
        {"get_product_metadata", nlohmann::json::object(),
         std::make_shared<Responder>("get_product_metadata", [&](Reply r) { done.set_value(std::move(r)); })});
    benchmark::DoNotOptimize(done.get_future().get());
  }
}
BENCHMARK(BM_DispatchTrivialCommand)->UseRealTime();

// A keep-alive loopback client: one request, the whole answer.
class Client {
 public:
  explicit Client(int port) : socket_(io_) {
    socket_.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    socket_.set_option(asio::ip::tcp::no_delay(true));
  }
  std::size_t request(const std::string& bytes) {
    asio::write(socket_, asio::buffer(bytes));
    const std::size_t head = asio::read_until(socket_, buffer_, "\r\n\r\n");
    std::string text(asio::buffers_begin(buffer_.data()), asio::buffers_begin(buffer_.data()) + head);
    buffer_.consume(head);
    std::size_t length = 0;
    auto at = text.find("Content-Length: ");
    if (at == std::string::npos) at = text.find("content-length: ");
    if (at != std::string::npos) length = std::stoul(text.substr(at + 16));
    if (buffer_.size() < length) asio::read(socket_, buffer_, asio::transfer_exactly(length - buffer_.size()));
    buffer_.consume(length);
    return length;
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  asio::streambuf buffer_;
};

// The host's HTTP server with a handler that answers at once: the cost of the loopback request
// alone, without the permission check, the dispatcher and the runtime.
void BM_BareLoopbackHttp(benchmark::State& state) {
  asio::io_context io;
  HttpServer server(io, "127.0.0.1", 0, [](std::shared_ptr<HttpConnection> c, HttpRequest) {
    c->respond({200, {{"Content-Type", "application/json"}}, R"({"ok":true,"value":null})"});
  });
  server.start_accepting();
  std::thread loop([&] { io.run(); });
  {
    Client client(server.port());
    const std::string body = R"({"cmd":"get_product_metadata","args":{}})";
    const std::string request = "POST /ipc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                                "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\n\r\n" + body;
    for (auto _ : state) benchmark::DoNotOptimize(client.request(request));
  }
  io.stop();
  loop.join();
}
BENCHMARK(BM_BareLoopbackHttp)->UseRealTime();

void BM_HostRoundTrip(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / "solvenar-bench-host";
  SetupServices services = default_setup_services();
  services.read_configuration = [folder]() -> fellgrove::Result<fellgrove::Configuration> {
    fellgrove::Configuration c;
    c.boot.user_data_folder = folder.string();
    return c;
  };
  HostShell host(build_app_context(embedded_front_end()), ListenAddress{}, services);
  if (!host.setup()) {
    state.SkipWithError("setup failed");
    return;
  }
  host.start_serving();
  std::thread loop([&] { host.io().run(); });
  {
    Client client(host.port());
    const std::string body = R"({"cmd":"get_product_metadata","args":{}})";
    const std::string request = "POST /ipc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(host.port()) +
                                "\r\nX-Solvenar-IPC: " + host.token() +
                                "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\n\r\n" + body;
    for (auto _ : state) benchmark::DoNotOptimize(client.request(request));
  }
  host.io().stop();
  loop.join();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_HostRoundTrip)->UseRealTime();

// The largest script of the table (the page's main script), else the entry page.
const EmbeddedAsset& main_script() {
  const auto& table = embedded_front_end();
  const EmbeddedAsset* best = table.find("/index.html");
  for (const auto& e : table.entries) {
    if (e.path.ends_with(".js") && (best == nullptr || !best->path.ends_with(".js") || e.stored.size() > best->stored.size()))
      best = &e;
  }
  return *best;
}

void BM_AssetLookupAndDecompress(benchmark::State& state) {
  const auto& table = embedded_front_end();
  const std::string path(main_script().path);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto file = table.get(path);
    bytes = file->size();
    benchmark::DoNotOptimize(file);
  }
  state.SetLabel(path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_AssetLookupAndDecompress);

void BM_PlainBrotliDecode(benchmark::State& state) {
  const EmbeddedAsset& script = main_script();
  std::vector<std::uint8_t> out(32 * 1024 * 1024);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::size_t size = out.size();
    BrotliDecoderDecompress(script.stored.size(), reinterpret_cast<const std::uint8_t*>(script.stored.data()), &size,
                            out.data());
    bytes = size;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(std::string(script.path));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_PlainBrotliDecode);

}  // namespace
}  // namespace solvenar

BENCHMARK_MAIN();
