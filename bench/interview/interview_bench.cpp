// The interview room's server under a bounded loopback load: 20,000 requests from 32 client
// threads (each request on its own connection, as the server takes them), first against a bare
// accept-read-write loop on as many threads as the room's server runs (each blocked in accept on
// the one listener: the kernel hands each connection to one of them), then against the room's
// /health and /signal (with the
// room's code; a stand-in host empties its mailbox as the host page's poll would). Each run ends
// by itself; it reports requests per second and the 99th-percentile latency of one request, and
// checks that the room still answers within its connection cap afterwards. Then the time one
// recorded chunk's save takes, synced to the disk, beside the same append unsynced.
//
//   scripts/bench interview            (all of it)
//   build/bench/bench/bench_interview --benchmark_filter=Chunk --benchmark_repetitions=9
//       --benchmark_report_aggregates_only=true   (one line: the chunks alone, as medians of nine)
//
// The chunks go to HOME/calls below a temporary HOME in the system's temporary folder: run it
// where that folder is on the disk a member's home would be on (not a tmpfs).

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "commands/interview/interview_http.hpp"
#include "commands/interview/interview_room.hpp"
#include "commands/interview/interview_server.hpp"
#include "commands/interview/room_event_loop.hpp"
#include "commands/interview/interview_state.hpp"
#include "commands/interview/recording_chunks.hpp"
#include "commands/interview/socket_fd.hpp"
#include "log/log_state.hpp"
#include "support/file_writes.hpp"
#include "support/private_files.hpp"

namespace solvenar::interview {
namespace {

constexpr int kRequests = 20'000;
constexpr int kClients = 32;

// Connections the server closed without a reply (beyond its connection cap).
std::atomic<int> closed_unanswered = 0;
// Signals refused because the stand-in host had not emptied its mailbox in time.
std::atomic<int> mailbox_full = 0;

// One request on a new connection; true when the reply is a 200 (a 503 is counted apart).
bool one_request(std::uint16_t port, const std::string& request) {
  SocketFd fd = connect_loopback(port);
  if (!fd) return false;
  std::string_view left = request;
  while (!left.empty()) {
    const ssize_t n = ::send(fd.get(), left.data(), left.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    left.remove_prefix(static_cast<std::size_t>(n));
  }
  std::string reply;
  char piece[4096];
  for (;;) {
    const ssize_t n = ::recv(fd.get(), piece, sizeof piece, 0);
    if (n <= 0) break;
    reply.append(piece, static_cast<std::size_t>(n));
  }
  if (reply.empty()) closed_unanswered.fetch_add(1);
  if (reply.starts_with("HTTP/1.1 503 ")) mailbox_full.fetch_add(1);
  return reply.starts_with("HTTP/1.1 200 ");
}

struct LoadResult {
  double seconds = 0;
  double p99_us = 0;
  int failures = 0;
};

LoadResult run_load(std::uint16_t port, const std::string& request) {
  std::atomic<int> next = 0;
  std::atomic<int> failures = 0;
  std::vector<std::vector<double>> latencies(kClients);
  const auto begun = std::chrono::steady_clock::now();
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      latencies[c].reserve(kRequests / kClients + 1);
      while (next.fetch_add(1) < kRequests) {
        const auto start = std::chrono::steady_clock::now();
        if (!one_request(port, request)) failures.fetch_add(1);
        latencies[c].push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
      }
    });
  }
  for (auto& client : clients) client.join();
  LoadResult result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  result.p99_us = all.empty() ? 0 : all[all.size() * 99 / 100];
  result.failures = failures.load();
  return result;
}

void report(benchmark::State& state, const LoadResult& load) {
  state.counters["req_per_s"] = kRequests / load.seconds;
  state.counters["p99_us"] = load.p99_us;
  state.counters["failures"] = load.failures;  // every reply but a 200; the two kinds below among them
  state.counters["unanswered"] = closed_unanswered.exchange(0);
  state.counters["mailbox_full"] = mailbox_full.exchange(0);
}

// The bare loop: accept, read the head and its declared body, write a fixed reply, close.
void BM_BareAcceptReadWriteLoop(benchmark::State& state) {
  SocketFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any);
  ::listen(listener.get(), 128);
  socklen_t length = sizeof any;
  ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&any), &length);
  const std::uint16_t port = ntohs(any.sin_port);
  std::atomic<bool> running = true;
  auto serve = [&] {
    const std::string reply = http_response(200, R"({"ok":true})");
    char piece[4096];
    while (running.load()) {
      SocketFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection) continue;
      std::string buffer;
      for (;;) {
        const ssize_t n = ::recv(connection.get(), piece, sizeof piece, 0);
        if (n <= 0) break;
        buffer.append(piece, static_cast<std::size_t>(n));
        const std::size_t marker = buffer.find("\r\n\r\n");
        if (marker != std::string::npos &&
            buffer.size() >= marker + 4 + declared_body_length(std::string_view(buffer).substr(0, marker + 4))) {
          break;
        }
      }
      (void)::send(connection.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
    }
  };
  std::vector<std::thread> servers;
  for (int i = 0; i < kServerThreads; ++i) servers.emplace_back(serve);
  const std::string request = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  LoadResult load;
  for (auto _ : state) load = run_load(port, request);
  report(state, load);
  running.store(false);
  for (int i = 0; i < kServerThreads; ++i) (void)connect_loopback(port);  // one wake-up for each
  for (auto& server : servers) server.join();
}
BENCHMARK(BM_BareAcceptReadWriteLoop)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A room with HOME in a temporary folder and a stand-in host that empties its mailbox.
class BenchRoom {
 public:
  BenchRoom() : folder_(std::filesystem::temp_directory_path() / ("solvenar-bench-interview-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder_);
    ::setenv("HOME", folder_.c_str(), 1);
    auto started = start_interview_room(room_state, std::make_shared<fellgrove::LogState>());
    if (started) info = *started;
    auto rooms = room_state->lock();
    port = (*rooms)->room ? (*rooms)->room->port : 0;
    host_ = std::thread([this] {
      while (!done_.load()) {
        if (auto rooms = room_state->lock()) (void)(*rooms)->host_queue.take_all();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  ~BenchRoom() {
    done_.store(true);
    host_.join();
    (void)stop_interview_room(*room_state);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The room answers /health again and every connection slot came back.
  bool answering_within_caps() {
    for (int i = 0; i < 200 && room_state->connections().load() > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return room_state->connections().load() == 0 &&
           one_request(port, "GET /health HTTP/1.1\r\n\r\n");
  }

  std::shared_ptr<InterviewState> room_state = std::make_shared<InterviewState>("192.0.2.1");
  InterviewRoomInfo info;
  std::uint16_t port = 0;

 private:
  std::filesystem::path folder_;
  std::atomic<bool> done_ = false;
  std::thread host_;
};

void BM_RoomHealth(benchmark::State& state) {
  BenchRoom room;
  LoadResult load;
  for (auto _ : state) load = run_load(room.port, "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  report(state, load);
  state.counters["answering_after"] = room.answering_within_caps() ? 1 : 0;
}
BENCHMARK(BM_RoomHealth)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// One ICE candidate for the host, as the guest page posts it.
std::string signal_body(std::string_view code) {
  return R"({"code":")" + std::string(code) +
         R"(","target":"host","payload":{"type":"candidate","candidate":{"candidate":)"
         R"("candidate:1 1 udp 2122260223 192.0.2.2 54321 typ host","sdpMid":"0","sdpMLineIndex":0}}})";
}

void BM_RoomSignal(benchmark::State& state) {
  BenchRoom room;
  const std::string body = signal_body(room.info.code);
  const std::string request = "POST /signal HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
  LoadResult load;
  for (auto _ : state) load = run_load(room.port, request);
  report(state, load);
  state.counters["answering_after"] = room.answering_within_caps() ? 1 : 0;
}
BENCHMARK(BM_RoomSignal)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The route of one signal alone, without the network: what the server adds to a bare loop's work.
void BM_AnswerSignalOnly(benchmark::State& state) {
  BenchRoom room;
  InterviewRequest request;
  request.method = "POST";
  request.path = "/signal";
  request.body = signal_body(room.info.code);
  for (auto _ : state) benchmark::DoNotOptimize(answer_interview_request(*room.room_state, request));
}
BENCHMARK(BM_AnswerSignalOnly);

// Saving one recorded chunk, as the host page does for each track every time slice, into the
// room's folder: open, append, sync to the disk, close. Beside it the same append without the
// sync (the folder made, the file opened, appended to and closed), as a chunk was saved before it
// had to reach the disk before its answer: the difference is what the sync costs a chunk. The
// page waits for each track's previous save, so a save must stay well inside one time slice
// (1.6 s). Chunks of 64 KiB and 512 KiB (about what 1.6 s of a camera and of the composed layout
// give), 200 of them to a file.
std::vector<std::uint8_t> chunk_of(benchmark::State& state) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(state.range(0)), 0x5A);
}

void BM_SaveRecordingChunk(benchmark::State& state) {
  BenchRoom room;
  const std::vector<std::uint8_t> chunk = chunk_of(state);
  for (auto _ : state) {
    auto saved = save_interview_recording_chunk(*room.room_state, room.info.call_id, "layout", chunk);
    if (!saved) state.SkipWithError(saved.error().c_str());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveRecordingChunk)
    ->Arg(64 << 10)
    ->Arg(512 << 10)
    ->Iterations(200)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

void BM_AppendChunkWithoutSync(benchmark::State& state) {
  BenchRoom room;
  const std::vector<std::uint8_t> chunk = chunk_of(state);
  const std::filesystem::path folder = room.info.recording_folder;
  const std::filesystem::path file = folder / "unsynced.webm";
  for (auto _ : state) {
    if (make_recording_folder(folder)) state.SkipWithError("the folder could not be made");
    fellgrove::FileDescriptor fd = fellgrove::open_private_file(file, O_APPEND);
    const std::string_view bytes(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    if (!fd || fellgrove::write_all(fd.get(), bytes)) state.SkipWithError("the append failed");
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AppendChunkWithoutSync)
    ->Arg(64 << 10)
    ->Arg(512 << 10)
    ->Iterations(200)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace solvenar::interview

BENCHMARK_MAIN();
