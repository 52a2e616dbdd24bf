/*
 * Runs a real room on a loopback port and checks what a guest's device would see: exact replies,
 * mailbox traffic, time limits, the connection cap and the lockout after wrong codes. The fixture
 * starts a room for each test, and its helpers build raw HTTP text and send it over a fresh
 * connection. Some tests also reach into the shared state or the log to prepare mailboxes or
 * confirm effects that a reply doesn't show. The final tests work without a running room, on the
 * accept loop's error handling.
 */
#include "commands/interview/interview_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "commands/interview/guest_page.hpp"
#include "commands/interview/interview_test_support.hpp"

namespace solvenar::interview {
namespace {

using namespace interview::testing;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Spells out the expected reply independently of http_reply, so a change to the fixed headers
// shows up as a difference. `extra` goes in just before the blank line and must bring its own CR
// LF.
std::string reply_of(int status, std::string_view reason, std::string_view type, std::string_view body,
                     std::string_view extra = "") {
  return "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\nContent-Type: " + std::string(type) +
         "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nAccess-Control-Allow-Origin: *\r\nAccess-Control-Allow-Headers: content-type\r\n"
         "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\nConnection: close\r\n" +
         std::string(extra) + "\r\n" + std::string(body);
}
std::string json_reply(int status, std::string_view reason, std::string_view body) {
  return reply_of(status, reason, "application/json; charset=utf-8", body);
}

// A request that carries `code` comes from a guest's device; one without, from the program.
std::optional<GuestCode> from_guest(const std::optional<std::string>& code) {
  // The returned GuestCode only views the string inside `code`, so the optional passed in must
  // outlive its use. The case tables below satisfy that.
  if (!code) return std::nullopt;
  return GuestCode{*code, "192.0.2.9"};
}

std::string get(std::string_view path) { return "GET " + std::string(path) + " HTTP/1.1\r\nHost: room\r\n\r\n"; }
// The declared length is taken from the body itself, so requests built here are always consistent;
// tests of a wrong or missing length write the head by hand.
std::string post_signal(std::string_view body, std::string_view path = "/signal") {
  return "POST " + std::string(path) + " HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

struct InterviewServer : RoomTest {
  // Every test gets its own room, with a new code, empty mailboxes and no wrong codes counted yet.
  void SetUp() override {
    RoomTest::SetUp();
    info = start();
    room_port = port();
  }
  std::string ask(std::string_view request) { return round_trip(room_port, request); }
  std::string signal(std::string_view code, std::string_view target, std::string_view payload) {
    // `payload` is inserted as raw JSON, so a text payload has to bring its own quotes, as in
    // "\"one too many\"".
    return ask(post_signal(R"({"code":")" + std::string(code) + R"(","target":")" + std::string(target) +
                           R"(","payload":)" + std::string(payload) + "}"));
  }
  std::string poll(std::string_view peer, std::string_view code) {
    return ask(get("/poll?peer=" + std::string(peer) + "&code=" + std::string(code)));
  }

  InterviewRoomInfo info;
  // Kept apart from the room so that a test can still try the port after the room has been
  // stopped.
  std::uint16_t room_port = 0;
};

TEST_F(InterviewServer, EachRouteAnswersItsExactBytes) {
  const std::string page = reply_of(200, "OK", "text/html; charset=utf-8", guest_page(),
                                    "Content-Security-Policy: " + std::string(guest_page_security_policy()) + "\r\n");
  const std::string not_found = reply_of(404, "Not Found", "text/plain; charset=utf-8", "Not found");
  // All rows share one room and one source address, so their wrong codes add up. They use only two
  // different ones, the empty code and "000000x", which stays below the five that would refuse the
  // address and break the later rows. The last row has a space on each side of the code once "%20"
  // and "+" are decoded, and it is accepted because the comparison trims them.
  const std::pair<std::string, std::string> cases[] = {
      {get("/"), page},
      {get("/join?code=123456"), page},
      {get("/joined"), page},
      {get("/health"), json_reply(200, "OK", R"({"ok":true})")},
      {get("/health/x?y"), json_reply(200, "OK", R"({"ok":true})")},
      {"OPTIONS /anything HTTP/1.1\r\n\r\n", reply_of(204, "No Content", "text/plain; charset=utf-8", "")},
      {get("/?code=1"), not_found},
      {get("/favicon.ico"), not_found},
      {"get /health HTTP/1.1\r\n\r\n", not_found},
      {"POST /health HTTP/1.1\r\n\r\n", not_found},
      {"GET /signal HTTP/1.1\r\n\r\n", not_found},
      {post_signal("not json"), json_reply(400, "Bad Request", R"({"error":"json"})")},
      {post_signal("not json", "/signals"), json_reply(400, "Bad Request", R"({"error":"json"})")},
      {post_signal("[1]"), json_reply(403, "Forbidden", R"({"error":"code"})")},
      {post_signal(R"({"code":123456,"target":"host"})"), json_reply(403, "Forbidden", R"({"error":"code"})")},
      {post_signal(R"({"code":"000000x","target":"nobody"})"), json_reply(403, "Forbidden", R"({"error":"code"})")},
      {post_signal(R"({"code":")" + info.code + R"(","target":"Guest"})"),
       json_reply(400, "Bad Request", R"({"error":"target"})")},
      {get("/poll?peer=nobody&code=" + info.code), json_reply(400, "Bad Request", R"({"error":"peer"})")},
      {get("/poll?peer=host"), json_reply(403, "Forbidden", R"({"error":"code"})")},
      {get("/poll?peer=host&code=%20" + info.code + "+"), json_reply(200, "OK", R"({"messages":[]})")},
  };
  for (const auto& [request, reply] : cases) EXPECT_EQ(ask(request), reply) << request;
}

TEST_F(InterviewServer, TheGuestPageIsSelfContainedUnderAStrictPolicy) {
  const std::string reply = ask(get("/"));
  EXPECT_THAT(reply, HasSubstr("<title>Solvenar App Interview Guest</title>"));
  const std::string_view policy = guest_page_security_policy();
  // The policy allows the page's script by its hash, so a browser runs it only while the script
  // text and the hash agree; a change to one needs the other.
  EXPECT_THAT(std::string(policy), StartsWith("default-src 'none'; script-src 'sha256-"));
  EXPECT_THAT(std::string(policy), HasSubstr("connect-src 'self'"));
  // Each entry marks a way for the page to reach beyond the room: absolute links, loaded sources
  // and outside connection servers. The guest's device may have no internet access, only the local
  // network.
  for (std::string_view outside : {"http://", "https://", "src=\"", "href=", "stun:", "turn:"}) {
    EXPECT_THAT(std::string(guest_page()), ::testing::Not(HasSubstr(outside))) << outside;
  }
}

TEST_F(InterviewServer, SignalsReachTheMailboxesAndAPollTakesThemOldestFirst) {
  // The keys are sent as type, z, a and expected back as a, type, z: the JSON library keeps object
  // keys sorted, so a message keeps its content but not its key order.
  EXPECT_EQ(reply_body(signal(info.code, "host", R"({"type":"offer","z":1,"a":[true,null]})")), R"({"ok":true})");
  EXPECT_EQ(reply_body(signal(" " + info.code, "host", "null")), R"({"ok":true})");
  EXPECT_EQ(reply_body(ask(post_signal(R"({"code":")" + info.code + R"(","target":"host"})"))), R"({"ok":true})");
  // The two nulls come from different requests, one with an explicit null payload and one with no
  // payload at all; a receiver can't tell them apart.
  EXPECT_EQ(reply_body(poll("host", info.code)), R"({"messages":[{"a":[true,null],"type":"offer","z":1},null,null]})");
  // The second poll finds nothing because the first one emptied the mailbox. A message is
  // delivered once.
  EXPECT_EQ(reply_body(poll("host", info.code)), R"({"messages":[]})");

  // The host's own command takes from the same mailbox the guest fills.
  EXPECT_EQ(reply_body(signal(info.code, "guest", R"({"type":"answer"})")), R"({"ok":true})");
  // The mailbox is inspected directly, as a poll would remove the message being looked for.
  auto rooms = state->lock();
  ASSERT_TRUE(rooms.has_value());
  EXPECT_EQ((*rooms)->guest_queue.size(), 1u);
}

TEST_F(InterviewServer, APollTakesAPeersMessagesOnlyWithTheRoomCodeWhenItCarriesOne) {
  struct Case {
    std::string_view peer;
    std::optional<std::string> code;
    std::optional<MailboxRefusal> refusal;
  };
  // The wrong code is chosen by comparing with the real one, because the room's code is random and
  // could be "000000" itself. "Host" is refused since peer names are matched with their letter
  // case.
  const Case cases[] = {
      {"host", info.code, std::nullopt},
      {"guest", std::nullopt, std::nullopt},
      {"host", info.code == "000000" ? "111111" : "000000", MailboxRefusal::Code},
      {"Host", info.code, MailboxRefusal::Peer},
      {"nobody", std::nullopt, MailboxRefusal::Peer},
  };
  for (const Case& c : cases) {
    {
      // The inner block releases the state lock before take_peer_messages, which takes that lock
      // itself.
      auto rooms = state->lock();
      ASSERT_TRUE(rooms.has_value());
      ASSERT_TRUE((*rooms)->host_queue.push(nlohmann::json{{"n", 1}}));
      ASSERT_TRUE((*rooms)->guest_queue.push(nlohmann::json{{"n", 2}}));
    }
    const auto taken = take_peer_messages(*state, c.peer, from_guest(c.code));
    if (c.refusal) {
      ASSERT_FALSE(taken.has_value()) << c.peer;
      EXPECT_EQ(taken.error(), *c.refusal) << c.peer;
    } else {
      ASSERT_TRUE(taken.has_value()) << c.peer;
      // Both mailboxes held one message, so a count of 1 shows that only the named peer's was
      // taken.
      EXPECT_EQ(taken->size(), 1u) << c.peer;
    }
    // A refused take leaves its messages behind, and a successful one leaves the other peer's.
    // Both mailboxes are cleared so that the next case starts from one message each again.
    auto rooms = state->lock();
    ASSERT_TRUE(rooms.has_value());
    (*rooms)->host_queue.clear();
    (*rooms)->guest_queue.clear();
  }
}

TEST_F(InterviewServer, AMessageIsQueuedOnlyWithTheRoomCodeWhenItCarriesOneAndWithinTheLimit) {
  const std::string wrong = info.code == "000000" ? "111111" : "000000";
  struct Case {
    std::string_view peer;
    std::optional<std::string> code;
    std::size_t bytes;
    std::optional<MailboxRefusal> refusal;
  };
  // The size is taken from the `bytes` argument and not measured: an empty object is refused in
  // the last row only because it is declared one byte over the limit.
  const Case cases[] = {
      {"guest", info.code, 2, std::nullopt},
      {"host", std::nullopt, 2, std::nullopt},
      {"guest", wrong, 2, MailboxRefusal::Code},
      {"nobody", info.code, 2, MailboxRefusal::Peer},
      {"host", std::nullopt, Mailbox::kByteLimit + 1, MailboxRefusal::Full},
  };
  for (const Case& c : cases) {
    const auto queued = queue_peer_message(*state, c.peer, nlohmann::json::object(), c.bytes, from_guest(c.code));
    EXPECT_EQ(queued.has_value(), !c.refusal) << c.peer;
    if (c.refusal && !queued) {
      EXPECT_EQ(queued.error(), *c.refusal) << c.peer;
    }
  }
  auto rooms = state->lock();
  ASSERT_TRUE(rooms.has_value());
  // One message in each mailbox accounts for the two accepted rows, so the three refused ones left
  // nothing behind.
  EXPECT_EQ((*rooms)->guest_queue.size(), 1u);
  EXPECT_EQ((*rooms)->host_queue.size(), 1u);
}

TEST_F(InterviewServer, ContentLengthDecidesHowMuchBodyIsRead) {
  const std::string body = R"({"code":")" + info.code + R"(","target":"host","payload":1})";
  EXPECT_EQ(reply_body(ask("POST /signal HTTP/1.1\r\ncontent-length: " + std::to_string(body.size()) + "\r\n\r\n" + body)),
            R"({"ok":true})");
  // Not recognised with a space before the colon: the body is empty, so not JSON.
  EXPECT_EQ(reply_body(ask("POST /signal HTTP/1.1\r\nContent-Length : " + std::to_string(body.size()) + "\r\n\r\n" +
                           body)),
            R"({"error":"json"})");
  // Bytes beyond the declared length are ignored.
  EXPECT_EQ(reply_body(ask("POST /signal HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                           body + "garbage")),
            R"({"ok":true})");
  // A declared megabyte is read up to 512 KiB, and a signal cut off there is no JSON.
  const std::string huge = R"({"code":")" + info.code + R"(","target":"host","payload":")" + std::string(600'000, 'a') +
                           "\"}";
  // The body is a little over 600,000 bytes, less than the 1,000,000 declared, and the sending
  // side stays open. An answer therefore shows that the reader stops at 524,288 bytes instead of
  // waiting for the rest.
  EXPECT_EQ(status_line(ask("POST /signal HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n" + huge)), "HTTP/1.1 400 Bad Request");
  EXPECT_EQ(reply_body(poll("host", info.code)), R"({"messages":[1,1]})");  // the first and the third
}

TEST_F(InterviewServer, AHalfClosedRequestIsAnsweredWithWhatArrived) {
  // There is no CR LF CR LF here. The half-close is what completes the request, and the whole text
  // then counts as the head, from which method and path are still read.
  EXPECT_EQ(reply_body(round_trip(room_port, "GET /health", /*half_close=*/true)), R"({"ok":true})");
  const std::string body = R"({"code":")" + info.code + R"(","target":"host","payload":2})";
  // Far fewer than 4096 bytes arrive, but closing the sending side ends the wait and the shorter
  // body is parsed as it stands.
  EXPECT_EQ(reply_body(round_trip(room_port, "POST /signal HTTP/1.1\r\nContent-Length: 4096\r\n\r\n" + body, true)),
            R"({"ok":true})");
}

// A request that arrives in parts is answered once it is whole, and a reply of megabytes that
// the peer reads late arrives whole.
TEST_F(InterviewServer, ARequestInPartsIsAnsweredWhenWholeAndALargeReplyArrivesWhole) {
  // This request is cut at different places below; joined again, the parts must give the same
  // reply as one sent in a single piece.
  const std::string health = get("/health");
  struct Case {
    std::size_t first_part;  // bytes sent before the pause
    std::chrono::milliseconds pause;
  };
  // The cuts fall before the first byte, after "GET /", and just before the final LF, where the
  // head looks finished but its end marker is one byte short.
  for (const Case& c : {Case{0, std::chrono::milliseconds(150)}, Case{5, std::chrono::milliseconds(150)},
                        Case{health.size() - 1, std::chrono::milliseconds(150)}}) {
    SocketFd fd = connect_loopback(room_port);
    ASSERT_TRUE(fd);
    send_bytes(fd.get(), std::string_view(health).substr(0, c.first_part));
    std::this_thread::sleep_for(c.pause);
    EXPECT_FALSE(readable_now(fd.get())) << c.first_part;  // not answered before the request is whole
    send_bytes(fd.get(), std::string_view(health).substr(c.first_part));
    EXPECT_EQ(reply_body(read_to_close(fd.get())), R"({"ok":true})") << c.first_part;
  }

  // Four megabytes of messages, taken by one poll whose sender waits before it reads.
  const std::string text(1'000'000, 'm');
  // The lock guard lives inside the loop body, so it is released before the poll is sent; a guard
  // kept longer would hold up the server's answer.
  for (int i = 0; i < 4; ++i) {
    auto rooms = state->lock();
    ASSERT_TRUE((*rooms)->host_queue.push(text));
  }
  SocketFd fd = connect_loopback(room_port);
  ASSERT_TRUE(fd);
  send_bytes(fd.get(), get("/poll?peer=host&code=" + info.code));
  // With nobody reading, a reply of four million bytes may fill the socket buffers. The server
  // then has to keep the remainder and go on writing once the peer reads.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::string quoted = "\"" + text + "\"";
  EXPECT_EQ(reply_body(read_to_close(fd.get())),
            "{\"messages\":[" + quoted + "," + quoted + "," + quoted + "," + quoted + "]}");
}

TEST_F(InterviewServer, AConnectionThatSendsNothingIsClosedUnansweredAfterTheReadLimit) {
  SocketFd idle = connect_loopback(room_port);
  ASSERT_TRUE(idle);
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(read_to_close(idle.get()), "");
  // The limit is three seconds, but the server's clock can start slightly before `begun` is taken,
  // so 100 ms of slack is allowed.
  EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(2900));
}

TEST_F(InterviewServer, AConnectionThatTricklesItsRequestIsClosedUnansweredAfterTheReadLimit) {
  SocketFd slow = connect_loopback(room_port);
  ASSERT_TRUE(slow);
  const auto begun = std::chrono::steady_clock::now();
  Trickler trickler;
  // Bytes keep coming from here on. The limit covers the whole request, so a slow trickle must not
  // extend it the way a limit per read would.
  trickler.add(slow.get());
  EXPECT_EQ(read_to_close(slow.get()), "");
  EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(2900));
}

TEST_F(InterviewServer, AtTheCapTheOldestConnectionGivesItsPlaceToANewOne) {
  std::vector<SocketFd> held;
  for (int i = 0; i < InterviewState::kConnectionLimit; ++i) {
    held.push_back(connect_loopback(room_port));
    ASSERT_TRUE(held.back());
    // Waiting until each connection is counted before opening the next fixes their order of
    // arrival; without it, held.front() might not be the oldest one.
    ASSERT_TRUE(wait_until([&] { return state->connections().load() == i + 1; })) << i;
  }
  // With every place taken, this request can get in only if another connection gives way.
  EXPECT_EQ(reply_body(ask(get("/health"))), R"({"ok":true})");
  EXPECT_LE(state->connections().load(), InterviewState::kConnectionLimit);
  EXPECT_EQ(read_to_close(held.front().get()), "");  // the oldest, closed unanswered
  EXPECT_FALSE(readable_now(held[1].get()));         // the next keeps its place

  held.clear();
  // Closed clients must be subtracted from the count as well, or places would be lost for good and
  // the cap would slowly close the room.
  EXPECT_TRUE(wait_until([&] { return state->connections().load() == 0; }));
  EXPECT_EQ(reply_body(ask(get("/health"))), R"({"ok":true})");
}

TEST_F(InterviewServer, SlowSendersBeyondTheCapDoNotKeepAGuestsHealthProbeOut) {
  std::vector<SocketFd> slow;
  Trickler trickler;  // ends before the connections close
  // Sixteen more than the cap, so connections are already being displaced while the slow senders
  // keep the rest busy.
  for (int i = 0; i < InterviewState::kConnectionLimit + 16; ++i) {
    slow.push_back(connect_loopback(room_port));
    ASSERT_TRUE(slow.back());
    trickler.add(slow.back().get());
  }
  ASSERT_TRUE(wait_until([&] { return state->connections().load() == InterviewState::kConnectionLimit; }));
  // Three probes in a row, so that success doesn't hang on one lucky moment. Each has half the
  // read limit, 1.5 seconds, which is too short for the slow connections to have timed out first.
  for (int probe = 0; probe < 3; ++probe) {
    const auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(reply_body(ask(get("/health"))), R"({"ok":true})") << probe;
    // Answered at once, not once the slow ones ran out of time.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, kReadTimeLimit / 2) << probe;
    EXPECT_LE(state->connections().load(), InterviewState::kConnectionLimit);
  }
}

TEST_F(InterviewServer, AFullMailboxAnswers503AndKeepsWhatItHolds) {
  // Fills the mailbox by count with the numbers 0 to 255, which lets the poll below show both the
  // order and that the refused message is absent.
  for (std::size_t i = 0; i < Mailbox::kMessageLimit; ++i) {
    auto rooms = state->lock();
    ASSERT_TRUE((*rooms)->host_queue.push(static_cast<int>(i)));
  }
  EXPECT_EQ(signal(info.code, "host", "\"one too many\""),
            json_reply(503, "Service Unavailable", R"({"error":"full"})"));
  const std::string taken = reply_body(poll("host", info.code));
  EXPECT_THAT(taken, StartsWith(R"({"messages":[0,1,2,)"));
  EXPECT_THAT(taken, ::testing::EndsWith(",255]}"));
  // Taking the messages makes room again, so a full mailbox is a passing condition and the sender
  // can retry.
  EXPECT_EQ(reply_body(signal(info.code, "host", "1")), R"({"ok":true})");

  // The size of the messages counts too.
  Mailbox mailbox;
  // The limit counts JSON text: kByteLimit - 2 letters plus two quotes come to exactly kByteLimit,
  // which is still accepted. The single byte of "1" is then too much.
  EXPECT_TRUE(mailbox.push(std::string(Mailbox::kByteLimit - 2, 'x')));  // its JSON text fills the mailbox
  EXPECT_FALSE(mailbox.push(1));
  EXPECT_EQ(mailbox.take_all().size(), 1u);
  // Emptying the mailbox has to reset its byte total along with its messages, or this push would
  // still be refused.
  EXPECT_TRUE(mailbox.push(1));
}

TEST_F(InterviewServer, TwentyWrongCodesAtOnceRefuseTheirAddressWhileAGuestOnAnotherJoins) {
  // Starting the room wrote a line of its own, so the test counts only the lines added from here
  // on.
  const std::size_t lines_before = log->snapshot().size();
  // Twenty distinct wrong codes from one device, all sent before the first reply is read.
  std::vector<SocketFd> burst;
  for (int i = 0; i < 20; ++i) {
    burst.push_back(connect_loopback_from("127.0.0.2", room_port));
    ASSERT_TRUE(burst.back()) << i;
    send_bytes(burst.back().get(), get("/poll?peer=guest&code=wrong" + std::to_string(i)));
  }
  for (SocketFd& fd : burst) EXPECT_EQ(status_line(read_to_close(fd.get())), "HTTP/1.1 403 Forbidden");

  const auto poll_from = [&](std::string_view source, std::string_view code) {
    return status_line(round_trip_on(connect_loopback_from(source, room_port), get("/poll?peer=guest&code=" + std::string(code))));
  };
  EXPECT_EQ(poll_from("127.0.0.3", info.code), "HTTP/1.1 200 OK") << "the guest on another device joins";
  EXPECT_EQ(status_line(round_trip_on(connect_loopback_from("127.0.0.3", room_port),
                                      post_signal(R"({"code":")" + info.code + R"(","target":"host","payload":1})"))),
            "HTTP/1.1 200 OK");
  // The right code is refused here, which shows that the address itself is blocked and not merely
  // its wrong guesses.
  EXPECT_EQ(poll_from("127.0.0.2", info.code), "HTTP/1.1 403 Forbidden") << "refused for the room's life";
  // Four distinct wrong codes leave an address its place.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(poll_from("127.0.0.4", "typo" + std::to_string(i)), "HTTP/1.1 403 Forbidden");
  // Four distinct wrong codes are one short of the limit of five, so the address is still
  // accepted.
  EXPECT_EQ(poll_from("127.0.0.4", info.code), "HTTP/1.1 200 OK");

  const auto lines = log->snapshot();
  // Twenty wrong codes add a single line: the fifth one changes the address to refused and is
  // logged, and those after it change nothing.
  ASSERT_EQ(lines.size(), lines_before + 1);
  EXPECT_EQ(lines.back().message,
            "Interview room refuses 127.0.0.2 after 5 wrong room codes; a guest on another device can still join");
}

TEST_F(InterviewServer, TwoHundredWrongCodesFromAllAddressesTogetherRefuseEveryCodeAndAreLoggedOnce) {
  const std::size_t lines_before = log->snapshot().size();
  const auto poll_from = [&](const std::string& source, std::string_view code) {
    return status_line(round_trip_on(connect_loopback_from(source, room_port), get("/poll?peer=guest&code=" + std::string(code))));
  };
  // Forty devices with five wrong codes each: the last one's fifth is the room's two hundredth.
  for (int device = 1; device <= 40; ++device) {
    // The devices all send the same five texts, "wrong0" to "wrong4". Repeats are recognised per
    // address only, so every device adds five to the room's total.
    const std::string source = "127.0.1." + std::to_string(device);
    for (int i = 0; i < 5; ++i) {
      // At this point 39 devices have sent five codes and the last one four, 39 * 5 + 4 = 199, so
      // a guest at a fresh address is still let in.
      if (device == 40 && i == 4) {
        EXPECT_EQ(poll_from("127.0.2.1", info.code), "HTTP/1.1 200 OK") << "open after 199";
      }
      EXPECT_EQ(poll_from(source, "wrong" + std::to_string(i)), "HTTP/1.1 403 Forbidden");
    }
  }
  // This address has sent no wrong code, so only the limit of the whole room can explain the
  // refusal.
  EXPECT_EQ(poll_from("127.0.2.2", info.code), "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(poll_from("127.0.2.3", "wrong-again"), "HTTP/1.1 403 Forbidden");

  const auto lines = log->snapshot();
  // Forty lines for the addresses and one for the room. The two refused polls after the lock add
  // none.
  ASSERT_EQ(lines.size(), lines_before + 41);  // each device once, then the room once
  EXPECT_EQ(lines.back().message,
            "Interview room refuses every room code after 200 wrong ones; restart the room to let a guest in");
  // The log must not give the room code away, even in lines about wrong codes. The start line,
  // whose join URL contains it, was written before lines_before.
  for (std::size_t i = lines_before; i < lines.size(); ++i) {
    EXPECT_THAT(lines[i].message, ::testing::Not(HasSubstr(info.code)));
  }

  // A new room takes codes again.
  ASSERT_TRUE(stop_interview_room(*state).has_value());
  info = start();
  room_port = port();
  EXPECT_EQ(poll_from("127.0.1.1", info.code), "HTTP/1.1 200 OK");
}

TEST_F(InterviewServer, OneMistypedCodeRepeatedByPollingCountsOnce) {
  // A guest's page polls with what was typed: every variant that matches alike is the same try.
  const std::string_view repeats[] = {"12345", " 12345", "12345 ", "12345"};
  // Twenty rounds, four times what an address is allowed. If each poll were counted, the address
  // would be refused long before the correct code is tried below.
  for (int round = 0; round < 4 * static_cast<int>(kWrongCodesPerSource); ++round) {
    EXPECT_EQ(status_line(poll("guest", repeats[round % 4])), "HTTP/1.1 403 Forbidden") << round;
  }
  EXPECT_EQ(status_line(signal("abc", "host", "1")), "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(status_line(signal("ABC", "host", "1")), "HTTP/1.1 403 Forbidden");
  // The few distinct wrong codes sent so far stay below five, so the correct one still works from
  // the same address.
  EXPECT_EQ(status_line(poll("guest", info.code)), "HTTP/1.1 200 OK");
  EXPECT_EQ(reply_body(signal(info.code, "host", "1")), R"({"ok":true})");
}

TEST_F(InterviewServer, AfterAStopTheRoomRefusesConnections) {
  ASSERT_TRUE(stop_interview_room(*state).has_value());
  // No waiting is needed before this check, because the port is already closed when
  // stop_interview_room returns.
  EXPECT_FALSE(connect_loopback(room_port));
}

TEST(InterviewAcceptLoop, AFatalAcceptErrorEndsTheLoopAndMarksTheRoomStopped) {
  // The socket never had listen called on it, so accepting on it fails with an error that no retry
  // can cure.
  SocketFd not_listening(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  auto state = std::make_shared<InterviewState>("192.0.2.1");
  auto running = std::make_shared<std::atomic<bool>>(true);
  // This call runs on the test's own thread and returns only when the room has ended. The state
  // stays alive in `state`, so the end comes from the accept error and not from an expired state.
  serve_interview_room(std::move(not_listening), state, running);
  EXPECT_FALSE(running->load());
}

TEST(InterviewAcceptLoop, TransientErrorsAreRetried) {
  // These concern a single connection or a passing moment. Treating one as fatal would let one
  // failed client close the room for everybody.
  for (int error : {EAGAIN, EINTR, ECONNABORTED, EPROTO, ENETDOWN, EHOSTUNREACH, ENETUNREACH}) {
    EXPECT_EQ(classify_accept_error(error), AcceptErrorKind::Retry) << error;
  }
  for (int error : {EMFILE, ENFILE, ENOBUFS, ENOMEM}) EXPECT_EQ(classify_accept_error(error), AcceptErrorKind::Pause) << error;
  // These point to the listening socket or the call itself being unusable, and trying again would
  // fail in the same way.
  for (int error : {EBADF, EINVAL, ENOTSOCK, EFAULT}) EXPECT_EQ(classify_accept_error(error), AcceptErrorKind::Fatal) << error;
}

}  // namespace
}  // namespace solvenar::interview
