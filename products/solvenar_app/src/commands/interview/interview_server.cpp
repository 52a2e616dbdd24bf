/*
 * Opens the room's listening socket, turns a parsed request into its complete reply, and lets
 * messages in and out of the two mailboxes. A mailbox request goes from the route to signal_reply
 * or poll_reply, then through with_peer_mailbox, which takes the state lock, checks the room code,
 * finds the peer's mailbox and works on it. Refusals come back as MailboxRefusal values and become
 * HTTP statuses in one place. The same mailbox functions serve callers inside the program, which
 * pass no guest code and so skip that check.
 */
#include "commands/interview/interview_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <system_error>

#include <fmt/format.h>

#include "commands/interview/guest_page.hpp"
#include "commands/interview/room_code.hpp"
#include "commands/interview/room_event_loop.hpp"
#include "support/json_text.hpp"

namespace solvenar::interview {
namespace {

constexpr std::string_view kOk = R"({"ok":true})";
// How many connections the system may hold waiting until the accept loop takes them.
constexpr int kListenBacklog = 128;

// `what` is pasted into the JSON without escaping, so it must stay a plain word such as "code" or
// "full".
std::string error_reply(int status, std::string_view what) {
  return http_response(status, std::string(R"({"error":")") + std::string(what) + "\"}");
}

// `peer_field`: the request's name for the peer ("target" or "peer").
std::string refused_reply(MailboxRefusal refusal, std::string_view peer_field) {
  // An unknown peer leaves the switch to share the 400 reply below, which names the request field
  // at fault: "target" for a signal, "peer" for a poll.
  switch (refusal) {
    case MailboxRefusal::State: return error_reply(500, "state");
    case MailboxRefusal::Code: return error_reply(403, "code");
    case MailboxRefusal::Full: return error_reply(503, "full");
    case MailboxRefusal::Peer: break;
  }
  return error_reply(400, peer_field);
}

// Fields that are missing or of the wrong type stay empty instead of being errors of their own. A
// body of [1] or a numeric code therefore reaches the code check with an empty code and gets 403,
// while text that is not JSON gets 400 first. A missing payload is queued as null.
std::string signal_reply(InterviewState& state, std::string_view body, std::string_view source) {
  auto parsed = fellgrove::json::parse_json(body);
  if (!parsed) return error_reply(400, "json");
  std::string code;
  std::string target;
  nlohmann::json payload = nullptr;
  if (parsed->is_object()) {
    if (auto it = parsed->find("code"); it != parsed->end() && it->is_string()) code = it->get<std::string>();
    if (auto it = parsed->find("target"); it != parsed->end() && it->is_string()) target = it->get<std::string>();
    if (auto it = parsed->find("payload"); it != parsed->end()) payload = std::move(*it);
  }
  // The mailbox is charged with the size of the whole body, which also covers the code and target
  // text, so the payload need not be written out again to measure it. GuestCode only views `code`
  // and `source`; both outlive this call.
  auto queued = queue_peer_message(state, target, std::move(payload), body.size(), GuestCode{code, source});
  if (!queued) return refused_reply(queued.error(), "target");
  return http_response(200, kOk);
}

std::string poll_reply(InterviewState& state, std::string_view path, std::string_view source) {
  const std::size_t question = path.find('?');
  const std::string_view query = question == std::string_view::npos ? std::string_view() : path.substr(question + 1);
  // An absent parameter is treated like an empty one, so a poll without a code is refused by the
  // code check and not by a separate rule.
  const std::string code = query_param(query, "code").value_or("");
  const std::string peer = query_param(query, "peer").value_or("");
  auto messages = take_peer_messages(state, peer, GuestCode{code, source});
  if (!messages) return refused_reply(messages.error(), "peer");
  return http_response(200, "{\"messages\":" + messages_json(std::move(*messages)) + "}");
}

std::string page_reply() {
  return http_reply(200, kHtmlType, guest_page(),
                    "Content-Security-Policy: " + std::string(guest_page_security_policy()) + "\r\n");
}

}  // namespace

namespace {

// Runs `use` on the mailbox of `peer` under the state lock, after the room code when one is given.
template <class Use>
auto with_peer_mailbox(InterviewState& state, std::string_view peer, const std::optional<GuestCode>& guest, Use use)
    -> std::expected<decltype(use(std::declval<Mailbox&>())), MailboxRefusal> {
  auto rooms = state.lock();
  if (!rooms) return std::unexpected(MailboxRefusal::State);
  // The code is checked before the peer name, so a guest with a wrong code gets Code even when the
  // peer is unknown as well.
  if (guest && !room_code_matches(**rooms, *guest)) return std::unexpected(MailboxRefusal::Code);
  auto mailbox = peer_queue(**rooms, peer);
  if (!mailbox) return std::unexpected(MailboxRefusal::Peer);
  // `use` runs while `rooms` still holds the lock. It must not lock the state again or keep the
  // mailbox reference after it returns.
  return use(**mailbox);
}

}  // namespace

std::expected<std::vector<nlohmann::json>, MailboxRefusal> take_peer_messages(InterviewState& state,
                                                                              std::string_view peer,
                                                                              std::optional<GuestCode> guest) {
  return with_peer_mailbox(state, peer, guest, [](Mailbox& mailbox) { return mailbox.take_all(); });
}

std::expected<void, MailboxRefusal> queue_peer_message(InterviewState& state, std::string_view peer,
                                                       nlohmann::json message, std::size_t bytes,
                                                       std::optional<GuestCode> guest) {
  auto queued = with_peer_mailbox(state, peer, guest, [&](Mailbox& mailbox) {
    return mailbox.push(std::move(message), bytes);
  });
  // Two results are nested here: the outer one says whether the mailbox was reached, the inner
  // bool whether it had space for the message.
  if (!queued) return std::unexpected(queued.error());
  if (!*queued) return std::unexpected(MailboxRefusal::Full);
  return {};
}

std::expected<RoomListener, std::string> open_room_listener() {
  SocketFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener) return std::unexpected("Unable to start interview room server: " + system_error_text(errno));
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  // Port 0 asks the system for a free port, so the real number is known only after bind and is
  // read back with getsockname below.
  any.sin_port = 0;
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
      ::listen(listener.get(), kListenBacklog) != 0) {
    return std::unexpected("Unable to start interview room server: " + system_error_text(errno));
  }
  // The current flags are read first because F_SETFL replaces the whole set; writing O_NONBLOCK
  // alone would drop the others.
  const int flags = ::fcntl(listener.get(), F_GETFL);
  if (flags < 0 || ::fcntl(listener.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return std::unexpected("Unable to configure interview room server: " + system_error_text(errno));
  }
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    return std::unexpected("Unable to read interview room address: " + system_error_text(errno));
  }
  // The port arrives in network byte order and is converted so that it can be printed in the join
  // URL.
  return RoomListener{std::move(listener), ntohs(bound.sin_port)};
}

AcceptErrorKind classify_accept_error(int error) {
  switch (error) {
    // On systems where EWOULDBLOCK equals EAGAIN a second label would be a duplicate case and
    // would not compile, hence the condition.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case EPERM:
    // Network errors the connection already had when it was accepted: that connection's, not
    // the listener's.
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
      return AcceptErrorKind::Retry;
    // These shortages can last for a while, and retrying at once would spin; a pause gives
    // descriptors or memory time to be released.
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
      return AcceptErrorKind::Pause;
    default:
      return AcceptErrorKind::Fatal;
  }
}

void serve_interview_room(SocketFd listener, std::weak_ptr<InterviewState> state,
                          std::shared_ptr<std::atomic<bool>> running) {
  // The weak pointer may already have expired. The function then returns without serving, and the
  // listener closes with its parameter.
  std::shared_ptr<InterviewState> shared = state.lock();
  if (!shared) return;
  auto server = start_room_server(std::move(listener), shared, running);
  shared.reset();  // the server holds the state only while it answers a request
  if (server) server->wait();
}

// Methods are compared exactly, so "get" ends in 404. Most paths match by prefix, which lets
// "/join?code=1" through but also "/joined"; "/" is compared whole, so "/?code=1" is not the guest
// page.
std::string answer_interview_request(InterviewState& state, const InterviewRequest& request) {
  const std::string_view method = request.method;
  const std::string_view path = request.path;
  if (method == "OPTIONS") return http_reply(204, kTextType, "");
  if (method == "POST" && path.starts_with("/signal")) return signal_reply(state, request.body, request.source);
  if (method == "GET") {
    if (path == "/" || path.starts_with("/join")) return page_reply();
    if (path.starts_with("/health")) return http_response(200, kOk);
    if (path.starts_with("/poll")) return poll_reply(state, path, request.source);
  }
  return http_reply(404, kTextType, "Not found");
}

bool room_code_matches(Rooms& rooms, const GuestCode& guest) {
  if (!rooms.room) return false;
  InterviewRoom& room = *rooms.room;
  // The lockout is asked before the codes are compared, so a refused address is turned away even
  // with the right code, and its further attempts are not counted.
  if (room.lockout.refuses(guest.source)) return false;
  if (room_code_equals(guest.code, room.code)) return true;
  // A guest's page that keeps polling with one mistyped code spends one try, not one per poll.
  const CodeLockout::Change change = room.lockout.count_wrong(guest.source, typed_code_key(guest.code));
  // The wrong code has been counted by now; a room without a log enforces the same limits and only
  // stays silent.
  if (!room.log) return false;
  // One wrong code can exhaust both its address and the room, so the two conditions are tested
  // separately and can write two lines, the address first.
  if (change.source_refused) {
    fellgrove::append_log(*room.log, fellgrove::LogLevel::Warning,
                          fmt::format("Interview room refuses {} after {} wrong room codes; a guest on another "
                                      "device can still join",
                                      guest.source, kWrongCodesPerSource));
  }
  if (change.room_locked) {
    fellgrove::append_log(*room.log, fellgrove::LogLevel::Warning,
                          fmt::format("Interview room refuses every room code after {} wrong ones; restart the room "
                                      "to let a guest in",
                                      kWrongCodesPerRoom));
  }
  return false;
}

}  // namespace solvenar::interview
