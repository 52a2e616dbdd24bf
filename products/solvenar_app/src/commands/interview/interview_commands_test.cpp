/*
 * Tests the interview commands from the call by name down to the files on disk. The fixture
 * registers the room state and the log under the keys the commands ask for, and its helpers run a
 * command through the registry and the dispatcher, so argument checks and reply texts are covered
 * too. The tests follow a room's start, stop and replacement, the mailboxes, and then the
 * recordings: folder names, file modes, syncing, a full disk and simultaneous saves. The last test
 * works on the append queue alone, without the fixture.
 */
#include "commands/interview/interview_commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commands/interview/interview_test_support.hpp"
#include "commands/interview/recording_chunks.hpp"
#include "commands/state_registry.hpp"
#include "support/disk_sync_recorder.hpp"
#include "support/file_modes.hpp"
#include "support/small_file_system.hpp"
#include "lib/command_registry.hpp"
#include "lib/dispatcher.hpp"
#include "lib/session_gate.hpp"

namespace solvenar::interview {
namespace {

using namespace interview::testing;
using ::testing::HasSubstr;
using nlohmann::json;

// Reads in binary mode so no byte is translated. A file that cannot be opened gives an empty
// string, so comparing with the expected content fails in that case too.
std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes the list of numbers that the chunk argument takes. Going through unsigned char matters for
// bytes above 127: 0xC3 becomes 195 and not a negative number, which would be no byte value.
json bytes_json(std::string_view bytes) {
  json out = json::array();
  for (unsigned char c : bytes) out.push_back(c);
  return out;
}

// Runs commands the way the interface does, against the state and log of RoomTest. A test can
// therefore act through a command and then look directly at `state` or `log`.
struct InterviewCommands : RoomTest {
  void SetUp() override {
    RoomTest::SetUp();
    // The registry shares the fixture's own objects, so what a command changes is visible to the
    // test.
    states.manage<InterviewState>(std::string(state_key::interview), state);
    states.manage<fellgrove::LogState>(std::string(state_key::log), log);
  }
  Reply call(std::string_view name, json args = json::object()) {
    const CommandSpec* spec = command_registry().find(name);
    EXPECT_NE(spec, nullptr) << name;
    return run_command(*spec, std::move(args), states, nullptr, require_session_check());
  }
  json start_room() {
    const Reply reply = call("start_interview_room");
    EXPECT_TRUE(reply.ok) << reply.body;
    return json::parse(reply.body);
  }
  // The outer braces become a JSON object because each inner pair starts with a string.
  Reply send(std::string_view target, json payload) { return call("send_interview_signal", {{"target", target}, {"payload", payload}}); }
  Reply poll(std::string_view peer) { return call("poll_interview_signals", {{"peer", peer}}); }
  Reply save(std::string_view call_id, std::string_view track, std::string_view bytes) {
    return call("save_interview_recording_chunk", {{"callId", call_id}, {"track", track}, {"chunk", bytes_json(bytes)}});
  }

  StateRegistry states;
};

// A second start while the room is up must change nothing: same reply text, no further log line,
// and messages that were waiting are still there.
TEST_F(InterviewCommands, StartAnswersTheRoomAndLogsOnceAndASecondStartAnswersTheSameRoom) {
  const Reply first = call("start_interview_room");
  ASSERT_TRUE(first.ok) << first.body;
  const json room = json::parse(first.body);
  EXPECT_THAT(first.body, ::testing::StartsWith(R"({"code":")"));
  // The pattern also fixes the order of the keys in the reply. It checks only the shape of the
  // values; the lines below check that the code, the call id and the address belong together.
  EXPECT_THAT(first.body, ::testing::MatchesRegex(R"(\{"code":"[0-9]{6}","callId":"orl-interview-[0-9]+-[0-9]{6}",)"
                                                  R"("joinUrl":"http://[0-9.]+:[0-9]+/join\?code=[0-9]{6}",)"
                                                  R"("recordingFolder":".*"\})"));
  const std::string code = room["code"];
  EXPECT_TRUE(room["callId"].get<std::string>().ends_with("-" + code));
  EXPECT_TRUE(room["joinUrl"].get<std::string>().ends_with(":" + std::to_string(port()) + "/join?code=" + code));
  EXPECT_EQ(room["recordingFolder"], (folder.path() / "calls" / room["callId"].get<std::string>()).string());
  EXPECT_TRUE(std::filesystem::is_directory(room["recordingFolder"].get<std::string>()));
  const auto lines = log->snapshot();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message, "Solvenar App Interview room started at " + room["joinUrl"].get<std::string>());
  EXPECT_EQ(lines[0].level, fellgrove::LogLevel::Info);

  // Queued between the two starts, so that the poll at the end shows whether the second start
  // emptied the mailbox.
  ASSERT_TRUE(send("host", "kept").ok);
  const Reply second = call("start_interview_room");
  EXPECT_EQ(second.body, first.body);
  EXPECT_EQ(log->snapshot().size(), 1u);
  EXPECT_EQ(poll("host").body, R"(["kept"])");
}

// A stop has to do three things: empty both mailboxes, close the listening port and let the next
// start open a room of its own.
TEST_F(InterviewCommands, StopEmptiesTheMailboxesAndTheNextStartOpensANewRoom) {
  const json first = start_room();
  const std::uint16_t first_port = port();
  ASSERT_TRUE(send("host", 1).ok);
  ASSERT_TRUE(send("guest", 2).ok);
  EXPECT_EQ(call("stop_interview_room").body, "null");
  EXPECT_EQ(poll("host").body, "[]");
  EXPECT_EQ(poll("guest").body, "[]");
  // Nobody may be listening on the old port once the stop has been answered.
  EXPECT_FALSE(connect_loopback(first_port));

  // Messages can be queued while no room is open, so a stop without a room still has something to
  // clear.
  ASSERT_TRUE(send("guest", 3).ok);
  EXPECT_EQ(call("stop_interview_room").body, "null");  // without a room, still empties
  EXPECT_EQ(poll("guest").body, "[]");

  const json second = start_room();
  EXPECT_NE(second["callId"], first["callId"]);
  EXPECT_NE(port(), first_port);
  // A new port alone would not prove much, so the new server is asked for an answer as well.
  EXPECT_EQ(reply_body(round_trip(port(), "GET /health HTTP/1.1\r\n\r\n")), R"({"ok":true})");
}

TEST_F(InterviewCommands, ARoomWhoseServerEndedIsReplacedByTheNextStart) {
  const json first = start_room();
  {
    // The inner scope releases the lock before the next start, which works on the same state.
    auto rooms = state->lock();
    (*rooms)->room->running->store(false);  // what a fatal accept error leaves
  }
  // The room is still recorded in the state, but its flag says the server has ended. The start
  // must look at that flag, or it would hand out an address where nobody answers.
  const json second = start_room();
  EXPECT_NE(second["joinUrl"], first["joinUrl"]);
  EXPECT_EQ(reply_body(round_trip(port(), "GET /health HTTP/1.1\r\n\r\n")), R"({"ok":true})");
}

TEST_F(InterviewCommands, WithoutAnyHomeFolderTheStartFailsAndLeavesNoRoom) {
  // Queued to show what a failed start does to waiting messages: the last poll finds the mailbox
  // empty although no room came up.
  ASSERT_TRUE(send("host", 1).ok);
  ::unsetenv("HOME");
  ::unsetenv("USERPROFILE");
  const Reply reply = call("start_interview_room");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.body, "Unable to locate the user's home folder");
  // A port of 0 means here that no room is kept.
  EXPECT_EQ(port(), 0);
  EXPECT_EQ(poll("host").body, "[]");
}

// Only a missing HOME makes the second variable count. An empty HOME is taken as set, so it gives
// the relative path "calls" and not "/u/calls".
TEST_F(InterviewCommands, TheRecordingsRootFollowsHomeThenUserProfile) {
  EXPECT_EQ(calls_root_dir("/h", "/u").value(), std::filesystem::path("/h/calls"));
  EXPECT_EQ(calls_root_dir(nullptr, "/u").value(), std::filesystem::path("/u/calls"));
  EXPECT_EQ(calls_root_dir("", "/u").value(), std::filesystem::path("calls"));
  EXPECT_EQ(calls_root_dir(nullptr, nullptr).error(), "Unable to locate the user's home folder");
}

TEST_F(InterviewCommands, WithoutALocalNetworkTheJoinUrlUsesLoopback) {
  // This state is separate from the fixture's, so the test has to stop its room itself at the end.
  auto local = std::make_shared<InterviewState>("127.0.0.1");  // the chosen interface is a loopback one
  auto info = start_interview_room(local, log);
  ASSERT_TRUE(info.has_value()) << info.error();
  EXPECT_THAT(info->join_url, ::testing::StartsWith("http://127.0.0.1:"));
  EXPECT_TRUE(stop_interview_room(*local).has_value());
}

// Peer names must match exactly, and a poll takes the messages it returns, so the second poll
// finds none.
TEST_F(InterviewCommands, SignalsAreQueuedAndDeliveredByExactPeerName) {
  // A null payload is a message like others and comes back as null in its place in the list.
  ASSERT_TRUE(send("guest", nullptr).ok);
  ASSERT_TRUE(send("guest", {{"type", "answer"}, {"description", {{"type", "answer"}, {"sdp", "v=0"}}}}).ok);
  // The keys come back in alphabetical order, "description" before "type", whatever order they
  // were sent in.
  EXPECT_EQ(poll("guest").body, R"([null,{"description":{"sdp":"v=0","type":"answer"},"type":"answer"}])");
  EXPECT_EQ(poll("guest").body, "[]");
  // A different case, a trailing space and an empty name are refused, and so is "layout", which
  // names a recording track but not a peer.
  for (std::string_view wrong : {"Guest", "host ", "", "layout"}) {
    EXPECT_EQ(send(wrong, 1).body, "Unknown interview peer") << wrong;
    EXPECT_EQ(poll(wrong).body, "Unknown interview peer") << wrong;
  }
  EXPECT_FALSE(call("send_interview_signal", {{"target", "guest"}}).ok);  // the payload key is required
  EXPECT_FALSE(call("poll_interview_signals", {{"peer", 1}}).ok);

  // The mailbox is empty here after the polls above, so exactly kMessageLimit messages fit and the
  // next one is refused.
  for (std::size_t i = 0; i < Mailbox::kMessageLimit; ++i) ASSERT_TRUE(send("guest", i).ok);
  EXPECT_EQ(send("guest", "over").body, "Interview mailbox is full");
}

// The last chunks of a recording may arrive after the room was stopped. Saving goes by the call
// id, so the second chunk still lands behind the first in the same file.
TEST_F(InterviewCommands, ChunksOfTheRoomsCallLandInItsFolderAlsoAfterTheStop) {
  const json room = start_room();
  const std::string call_id = room["callId"];
  const std::filesystem::path expected = std::filesystem::path(room["recordingFolder"].get<std::string>()) /
                                         (call_id + "-host.webm");
  const Reply first = save(call_id, "host", "abc");
  ASSERT_TRUE(first.ok) << first.body;
  EXPECT_EQ(json::parse(first.body), expected.string());
  ASSERT_TRUE(call("stop_interview_room").ok);
  EXPECT_EQ(json::parse(save(call_id, "host", "def").body), expected.string());
  EXPECT_EQ(file_bytes(expected), "abcdef");
}

TEST_F(InterviewCommands, AChunkIsOnTheDiskBeforeItsSaveIsAnswered) {
  // The folder is resolved first, so the expected paths contain no symbolic links.
  const std::filesystem::path calls = std::filesystem::canonical(folder.path()) / "calls";
  fellgrove::testing::DiskSyncRecorder disk;
  ASSERT_TRUE(save("call-3", "host", "first").ok);
  // The first chunk makes the file and the call's folder: their entries are synced too.
  EXPECT_EQ(disk.events(), (std::vector<std::string>{"sync " + (calls / "call-3" / "call-3-host.webm").string(),
                                                     "sync " + (calls / "call-3").string(), "sync " + calls.string()}));
  // The record is cleared so that the second save is judged by its own events. The file and folder
  // exist by then, so only the file's content needs a sync.
  disk.clear();
  ASSERT_TRUE(save("call-3", "host", "second").ok);
  EXPECT_EQ(disk.events(), std::vector<std::string>{"sync " + (calls / "call-3" / "call-3-host.webm").string()});
  EXPECT_EQ(file_bytes(calls / "call-3" / "call-3-host.webm"), "firstsecond");
}

// The replies are gathered inside the callback and checked afterwards: one save before the disk is
// filled and three after it, four in all.
TEST_F(InterviewCommands, OnAFullDiskASaveSaysSoAndTheChunksSavedBeforeStay) {
  std::vector<std::string> replies;
  std::string kept;
  // The size is 4 MiB, while a chunk is 64 KiB, so the first chunk fits well before the rest is
  // filled up.
  const auto refused = fellgrove::testing::with_small_file_system(4 << 20, [&](const std::filesystem::path& home) {
    ::setenv("HOME", home.c_str(), 1);
    const std::string chunk(64 << 10, 'r');
    replies.push_back(save("call-4", "guest", chunk).body);
    fellgrove::testing::fill_file_system(home);
    for (int i = 0; i < 3; ++i) replies.push_back(save("call-4", "guest", chunk).body);
    // Read before HOME is set back, while the small file system is still the one in use.
    kept = file_bytes(home / "calls" / "call-4" / "call-4-guest.webm");
    ::setenv("HOME", folder.path().c_str(), 1);
  });
  // A returned value is the reason why no such file system could be had; the test is then skipped,
  // as there are no replies to judge.
  if (refused) GTEST_SKIP() << "needs a small file system of its own (" << *refused << "); CI runs this as root";
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_TRUE(replies[0].ends_with("call-4-guest.webm\"")) << replies[0];
  for (std::size_t i = 1; i < replies.size(); ++i) {
    EXPECT_EQ(replies[i], "Unable to write recording chunk: No space left on device") << i;
  }
  // At least one chunk, not exactly one: the check leaves room for bytes of a refused save behind
  // it and asks only that the first 64 KiB are unchanged.
  ASSERT_GE(kept.size(), std::size_t{64} << 10);
  EXPECT_EQ(kept.substr(0, 64 << 10), std::string(64 << 10, 'r')) << "the chunk saved before stays whole";
}

TEST_F(InterviewCommands, RecordingsAndTheirFoldersAreTheMembersAloneUnderAUmaskOf022) {
  // With this mask a folder made with the usual 0777 would end up as 0755 and a file made with
  // 0666 as 0644. Finding 0700 and 0600 below shows that the narrower modes were asked for.
  fellgrove::testing::ScopedUmask umask(022);
  const std::filesystem::path calls = folder.path() / "calls";
  ::chmod(folder.path().c_str(), 0755);
  const json room = start_room();
  const std::string call_id = room["callId"];
  ASSERT_TRUE(save(call_id, "host", "abc").ok);
  // This id belongs to no room, so its folder is made by the save, whereas the room's folder is
  // there since the start. Both ways have to give the same modes.
  ASSERT_TRUE(save("earlier-call", "guest", "abc").ok);
  EXPECT_EQ(fellgrove::testing::mode_of(folder.path()), 0755) << "the home folder stays as it was";
  for (const std::filesystem::path& made : {calls, calls / call_id, calls / "earlier-call"}) {
    EXPECT_EQ(fellgrove::testing::mode_of(made), 0700) << made;
  }
  EXPECT_EQ(fellgrove::testing::mode_of(calls / call_id / (call_id + "-host.webm")), 0600);
  EXPECT_EQ(fellgrove::testing::mode_of(calls / "earlier-call" / "earlier-call-guest.webm"), 0600);
}

// Letters, digits, "_" and "-" stay in an id and the rest is dropped. An id that lost something
// gets a mark of 16 hexadecimal digits, so that ids which look alike after the dropping still get
// different folders.
TEST_F(InterviewCommands, CallIdsAreSanitisedSoEveryFileStaysInItsCallsFolderAndEachCallHasItsOwn) {
  const std::filesystem::path calls = folder.path() / "calls";
  struct Case {
    std::string call_id, track, kept;  // what of the id stays before its mark
  };
  // Four of these ids keep no character at all, so only the mark tells them apart. In the one with
  // the accented letter both bytes of that letter go, leaving "caf".
  const Case cases[] = {
      {"../x", "layout", "x"},          {"../../", "guest", ""},       {"", "guest", ""},
      {"../", "host", ""},              {"...", "host", ""},           {"/etc/passwd", "host", "etcpasswd"},
      {"a b\\c.d_e-1", "host", "abcd_e-1"}, {"caf\xC3\xA9", "guest", "caf"}, {"a/b", "host", "ab"},
  };
  std::set<std::filesystem::path> files;
  for (const Case& c : cases) {
    const Reply reply = save(c.call_id, c.track, "z");
    ASSERT_TRUE(reply.ok) << c.call_id << ": " << reply.body;
    const std::filesystem::path file = json::parse(reply.body).get<std::string>();
    // Two steps up from the file must be the recordings root: call folder, then root. An id such
    // as "../x" that climbed out would fail here.
    EXPECT_EQ(file.parent_path().parent_path(), calls) << c.call_id;
    const std::string name = file.parent_path().filename().string();
    // With nothing kept the name is the mark alone, without a leading "-". For "a/b" it is "ab-"
    // and 16 digits.
    EXPECT_THAT(name, ::testing::MatchesRegex((c.kept.empty() ? "" : c.kept + "-") + "[0-9a-f]{16}")) << c.call_id;
    EXPECT_EQ(file.filename(), name + "-" + c.track + ".webm") << c.call_id;
    EXPECT_EQ(file_bytes(file), "z") << c.call_id;
    files.insert(file);
  }
  EXPECT_EQ(files.size(), std::size(cases));  // each call its own file
  // An id of kept characters only is its own name.
  EXPECT_EQ(safe_call_id("orl-interview-1700000000-000042"), "orl-interview-1700000000-000042");
  // The id "ab" keeps its plain name, so it does not meet "a/b" from the cases above, which also
  // keeps "ab" but carries a mark.
  EXPECT_EQ(json::parse(save("ab", "host", "y").body), (calls / "ab" / "ab-host.webm").string());
}

// Shows the order of the checks: an empty chunk is refused before anything is made, while the
// track is looked at only after the call's folder exists.
TEST_F(InterviewCommands, AnEmptyChunkCreatesNothingAndAnUnknownTrackOnlyTheFolder) {
  EXPECT_EQ(save("call-1", "host", "").body, "Recording chunk was empty");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "calls"));
  EXPECT_EQ(save("call-1", "Host", "a").body, "Unknown recording track");
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "calls" / "call-1"));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "calls" / "call-1"));
  // The value 256 does not fit a byte, so the argument itself is refused.
  EXPECT_FALSE(call("save_interview_recording_chunk", {{"callId", "c"}, {"track", "host"}, {"chunk", {1, 256}}}).ok);
}

// Eight savers with three chunks each make 24 chunks of 64 KiB, 1,572,864 bytes. A lost or doubled
// chunk changes that size.
TEST_F(InterviewCommands, ConcurrentSavesOfOneTrackAppendWholeChunksEachOnce) {
  constexpr int kSavers = 8;
  constexpr std::size_t kChunkBytes = 64 * 1024;
  std::vector<std::thread> savers;
  for (int i = 0; i < kSavers; ++i) {
    savers.emplace_back([&, i] {
      // Each saver fills its chunks with one letter of its own, so a piece of the file that holds
      // two letters proves that two appends were mixed.
      const std::string chunk(kChunkBytes, static_cast<char>('a' + i));
      for (int round = 0; round < 3; ++round) EXPECT_TRUE(save("call-2", "layout", chunk).ok);
    });
  }
  for (auto& saver : savers) saver.join();
  const std::string bytes = file_bytes(folder.path() / "calls" / "call-2" / "call-2-layout.webm");
  ASSERT_EQ(bytes.size(), kSavers * 3 * kChunkBytes);
  std::map<char, int> seen;
  // Appends of equal size must start at multiples of kChunkBytes, so each step looks at exactly
  // one chunk, whichever saver wrote it.
  for (std::size_t at = 0; at < bytes.size(); at += kChunkBytes) {
    const std::string_view chunk(bytes.data() + at, kChunkBytes);
    EXPECT_EQ(chunk.find_first_not_of(chunk.front()), std::string_view::npos) << "interleaved at " << at;
    ++seen[chunk.front()];
  }
  for (int i = 0; i < kSavers; ++i) EXPECT_EQ(seen[static_cast<char>('a' + i)], 3);
}

// The order of arrival has to be known for this test, so the savers are started one at a time,
// each only after the one before it is counted as pending.
TEST(RecordingAppendOrder, AppendsToOneFileRunInTheOrderTheyArrived) {
  fellgrove::testing::TempFolder folder;
  RecordingAppends appends;
  // A named pipe holds the first append in its open until the test starts reading, so every
  // later saver has arrived and waits before any byte is written.
  const auto file = folder.path() / "order.webm";
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  constexpr int kSavers = 12;
  std::vector<std::thread> savers;
  for (int i = 0; i < kSavers; ++i) {
    // The number is captured by value because the loop changes it while the thread runs. The byte
    // lives in the thread's own function, which does not return before the append is done.
    savers.emplace_back([&appends, &file, i] {
      const std::uint8_t byte = static_cast<std::uint8_t>('A' + i);
      EXPECT_TRUE(appends.append(file, std::span(&byte, 1)).has_value());
    });
    while (appends.pending(file) < static_cast<std::size_t>(i + 1)) std::this_thread::yield();
  }
  // Opening the reading end lets the first append go on. With O_NONBLOCK this open does not wait
  // for a writer, and a read on an empty pipe returns at once.
  SocketFd reader(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(reader);
  std::string bytes;
  // Counts bytes instead of waiting for the end of the file: a read of 0 only means that no writer
  // has the pipe open at that moment, and the next append may still come.
  while (bytes.size() < kSavers) {
    pollfd ready{reader.get(), POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char piece[64];
    const ssize_t n = ::read(reader.get(), piece, sizeof piece);
    if (n > 0) bytes.append(piece, static_cast<std::size_t>(n));
  }
  for (auto& saver : savers) saver.join();
  // Twelve savers wrote "A" to "L", one byte each, so the text is the order in which the appends
  // ran.
  EXPECT_EQ(bytes, "ABCDEFGHIJKL");
  // Finished appends must leave the count, or the queue would keep an entry for a file nobody
  // writes to.
  EXPECT_EQ(appends.pending(file), 0u);
}

}  // namespace
}  // namespace solvenar::interview
