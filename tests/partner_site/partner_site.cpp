#include "partner_site.hpp"

#include <httplib.h>
#include <openssl/pem.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "route_kit.hpp"
#include "sign_in.hpp"
#include "support/encoding.hpp"
#include "support/text.hpp"
#include "support/test_certificates.hpp"

namespace solvenar::partner_site {

// Leaves the body unset, which tells State::answer to wait for the delay and then run the real
// route.
ScriptedReply ScriptedReply::pass(std::chrono::milliseconds delay) {
  ScriptedReply reply;
  reply.delay = delay;
  return reply;
}

ScriptedReply ScriptedReply::json(int status, std::string body) {
  ScriptedReply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

// Takes its body from wp_error, so a scripted error has the same form as one the routes produce.
ScriptedReply ScriptedReply::error(int status, std::string_view code, std::string_view message) {
  return json(status, wp_error(status, code, message).body);
}

ScriptedReply ScriptedReply::status_only(int status) {
  return error(status, "orl_scripted_failure", "Scripted failure.");
}

ScriptedReply ScriptedReply::not_json(int status, std::string body, std::string content_type) {
  ScriptedReply reply = json(status, std::move(body));
  reply.content_type = std::move(content_type);
  return reply;
}

// The body is empty but set, so State::answer sends this reply and does not run the route.
ScriptedReply ScriptedReply::redirect(std::string location, int status) {
  ScriptedReply reply = not_json(status, "", "text/html; charset=UTF-8");
  reply.headers = {{"Location", std::move(location)}};
  return reply;
}

namespace {

constexpr std::string_view kImagePrefix = "/wp-content/uploads/";
// Well above the 12 MB of a voice note, so that a note somewhat too large still reaches its
// handler and gets the handler's own error; beyond 32 MB the library refuses the request.
constexpr std::size_t kPayloadLimit = 32 * 1024 * 1024;
constexpr std::size_t kServerThreads = 32;
constexpr std::size_t kKeptConnectionRequests = 100;

// Replaces the stored picture at a path: either a redirect or a body of `length` bytes. Without
// declare_length the body is sent in chunks and the client cannot know its size beforehand.
struct ImageScript {
  std::optional<std::pair<std::string, int>> redirect;  // location, status
  std::optional<std::size_t> length;
  bool declare_length = true;
};

// Splits a pattern with the same function as a request's target, so the two can be compared
// segment by segment.
std::vector<std::string> pattern_segments(std::string_view pattern) {
  SiteRequest parsed;
  split_target(pattern, parsed);
  return parsed.segments;
}

// The route whose pattern matches `segments`, and the values of its "{name}" segments. A route
// that matches the path under another method is reported through `path_known`.
const Route* match_route(const SiteRequest& request, std::map<std::string, std::string>& params) {
  for (const auto& route : partner_routes()) {
    const auto pattern = pattern_segments(route.pattern);
    if (pattern.size() != request.segments.size() || route.method != request.method) continue;
    // Values are gathered for one route at a time and handed out on a full match, so a route that
    // fails halfway leaves nothing in `params`.
    std::map<std::string, std::string> found;
    bool same = true;
    for (std::size_t i = 0; i < pattern.size() && same; ++i) {
      // A segment in braces takes any text: against "journals/{entry_id}" the path end
      // "journals/j7" gives entry_id the value "j7". Other segments must be equal. The first route
      // that fits wins.
      if (pattern[i].starts_with('{') && pattern[i].ends_with('}')) {
        found[pattern[i].substr(1, pattern[i].size() - 2)] = request.segments[i];
      } else {
        same = pattern[i] == request.segments[i];
      }
    }
    if (same) {
      params = std::move(found);
      return &route;
    }
  }
  return nullptr;
}

// The one answer for an unknown path, a wrong method, a removed route and a picture request other
// than GET.
Reply no_route() { return wp_error(404, "rest_no_route", "No route was found matching the URL and request method."); }

// The member that the Basic sign-in names, or a refusal.
const Member& signed_in_member(const Community& community, const SiteRequest& request, std::string_view base_url) {
  // The app signs in through its own header, which leaves "Authorization" to current_user. A
  // missing header and a malformed one are refused with different codes.
  const auto header = request.header("X-Orlendel-Authorization");
  if (!header) refuse(401, "rest_not_logged_in", "You are not currently logged in.");
  const auto credentials = basic_credentials(*header);
  if (!credentials) refuse(401, "orl_invalid_authorization", "The authorization header is malformed.");
  return authenticate(community, credentials->first, credentials->second, base_url);
}

Reply from_script(const ScriptedReply& scripted) {
  Reply reply;
  reply.status = scripted.status;
  reply.content_type = scripted.content_type;
  reply.body = scripted.body.value_or("");
  reply.headers = scripted.headers;
  return reply;
}

void write_reply(const Reply& reply, httplib::Response& res) {
  res.status = reply.status;
  for (const auto& [name, value] : reply.headers) res.set_header(name, value);
  // The body is only the beginning here; the rest is made up of 'x' as it is sent, so a huge reply
  // never has to fit in memory.
  if (reply.generated_length) {
    // Copied into the lambdas because the library calls them after this function has returned,
    // when `reply` may be gone.
    const std::string head = reply.body;
    const auto provider = [head](std::size_t offset, httplib::DataSink& sink) {
      std::string piece;
      if (offset < head.size()) piece = head.substr(offset, 64 * 1024);
      // Fills the piece up to 64 KB. With a beginning of 1,000 bytes the first piece holds those
      // and 64,536 times 'x'; later pieces are filler alone.
      piece.resize(std::max<std::size_t>(piece.size(), 64 * 1024), 'x');
      return sink.write(piece.data(), piece.size());
    };
    const auto length = *reply.generated_length;
    if (reply.chunked) {
      res.set_chunked_content_provider(reply.content_type, [provider, length](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= length) {
          // Without a declared length the end has to be signalled, which done() does by closing
          // the chunked body.
          sink.done();
          return true;
        }
        return provider(offset, sink);
      });
    } else {
      res.set_content_provider(length, reply.content_type,
                               [provider, length](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 return offset >= length || provider(offset, sink);
                               });
    }
    return;
  }
  res.set_content(reply.body, reply.content_type);
}

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

// `mu` guards the community, the request journal, the scripts, the removed names and the picture
// scripts. The server, port, addresses, certificate and callback are set before the listening
// thread starts and are read without it. `journal` is the log of requests, not the members'
// journals. The std::less<> containers can be searched with a string_view without building a
// string.
struct PartnerSite::State {
  mutable std::mutex mu;
  Community community;
  std::vector<SiteRequest> journal;
  std::map<std::string, std::deque<ScriptedReply>, std::less<>> scripts;
  std::set<std::string, std::less<>> removed;
  std::map<std::string, ImageScript> image_scripts;

  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;
  std::string base_url;
  std::string ca_pem;
  std::function<void(const SiteRequest&)> on_request;

  Reply answer(SiteRequest& request);
  Reply run_route(const Route& route, SiteRequest& request, std::map<std::string, std::string> params);
  Reply answer_image(const SiteRequest& request);
  void serve(const httplib::Request& req, httplib::Response& res, std::string body, std::vector<RecordedPart> parts);
};

Reply PartnerSite::State::answer_image(const SiteRequest& request) {
  if (request.method != "GET") return no_route();
  // A script for the path goes before a stored picture, so a test can break a picture the
  // community really has.
  if (auto it = image_scripts.find(request.path); it != image_scripts.end()) {
    Reply reply;
    if (it->second.redirect) {
      reply.status = it->second.redirect->second;
      reply.headers = {{"Location", it->second.redirect->first}};
      reply.content_type = "text/html; charset=UTF-8";
      return reply;
    }
    reply.content_type = "image/jpeg";
    reply.body = sample_jpeg();
    reply.generated_length = it->second.length;
    reply.chunked = !it->second.declare_length;
    return reply;
  }
  auto it = community.images.find(request.path);
  if (it == community.images.end()) {
    Reply reply;
    reply.status = 404;
    reply.content_type = "text/html; charset=UTF-8";
    reply.body = "<html><body><h1>Not Found</h1></body></html>";
    return reply;
  }
  Reply reply;
  reply.content_type = it->second.content_type;
  reply.body = it->second.bytes;
  return reply;
}

// Holds the lock for the whole answer, except during a scripted pause, so handlers change the
// community one at a time. Pictures and unknown or removed routes return before request.route is
// set, so requests_to does not list them under a route's name.
Reply PartnerSite::State::answer(SiteRequest& request) {
  std::unique_lock lock(mu);
  if (request.path.starts_with(kImagePrefix)) return answer_image(request);
  std::map<std::string, std::string> params;
  const Route* route = match_route(request, params);
  if (route == nullptr || removed.contains(route->name)) return no_route();
  request.route = std::string(route->name);

  if (auto it = scripts.find(route->name); it != scripts.end() && !it->second.empty()) {
    const ScriptedReply scripted = it->second.front();
    // Taken off the queue before the lock is released, so a second request during the pause gets
    // the next reply and not the same one.
    it->second.pop_front();
    if (scripted.delay.count() > 0) {
      // Other requests and the test's own calls can go on while this one waits. `scripted` is a
      // copy, so changes to the queue meanwhile do no harm.
      lock.unlock();
      std::this_thread::sleep_for(scripted.delay);
      lock.lock();
    }
    if (scripted.body) {
      // Runs the route for its effect and throws its reply away: the change is made on the site,
      // but the client is told something else, as when an answer is lost on the way.
      if (scripted.after_route) run_route(*route, request, std::move(params));
      return from_script(scripted);
    }
  }
  return run_route(*route, request, std::move(params));
}

// The caller must hold `mu`, since the handler works directly on the community. Sign-in comes
// before the administrator check, which needs the caller. Nothing rolls back a change when a
// handler throws, which is why handlers check first and change last.
Reply PartnerSite::State::run_route(const Route& route, SiteRequest& request, std::map<std::string, std::string> params) {
  try {
    RouteContext ctx(community, request, base_url, std::move(params), unix_now());
    if (route.needs_member) ctx.caller = &signed_in_member(community, request, base_url);
    if (route.admin_only) ctx.require_admin();
    return route.handler(ctx);
  } catch (const Refusal& refusal) {
    return refusal.reply;
  } catch (const std::exception& e) {
    return wp_error(500, "internal_server_error", e.what());
  }
}

void PartnerSite::State::serve(const httplib::Request& req, httplib::Response& res, std::string body,
                               std::vector<RecordedPart> parts) {
  SiteRequest request;
  request.method = req.method;
  request.target = req.target;
  for (const auto& [name, value] : req.headers) request.headers.emplace_back(name, value);
  request.body = std::move(body);
  request.parts = std::move(parts);
  split_target(req.target, request);
  const Reply reply = answer(request);
  request.status = reply.status;
  {
    // Recorded before the reply is written, so a client that has its answer can count on finding
    // the request in the journal.
    std::lock_guard lock(mu);
    journal.push_back(request);
  }
  // Called without the lock, so the callback may use the site's own methods; these lock `mu`
  // themselves and would otherwise block for good.
  if (on_request) on_request(request);
  write_reply(reply, res);
}

namespace {

// Frees both objects on every way out, including the exceptions in make_server. OpenSSL's free
// functions accept null, so a failed read needs no special case.
struct TlsObjects {
  X509* cert = nullptr;
  EVP_PKEY* key = nullptr;
  ~TlsObjects() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

std::unique_ptr<httplib::Server> make_server(bool tls, std::string& ca_pem) {
  if (!tls) return std::make_unique<httplib::Server>();
  fellgrove::testing::TestCertificateAuthority authority;
  const auto identity = authority.issue({"localhost"}, {"127.0.0.1"});
  ca_pem = authority.ca_pem();
  TlsObjects objects;
  BIO* cert_bio = BIO_new_mem_buf(identity.certificate_pem.data(), static_cast<int>(identity.certificate_pem.size()));
  objects.cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
  BIO_free(cert_bio);
  BIO* key_bio = BIO_new_mem_buf(identity.private_key_pem.data(), static_cast<int>(identity.private_key_pem.size()));
  objects.key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
  BIO_free(key_bio);
  if (objects.cert == nullptr || objects.key == nullptr) throw std::runtime_error("unable to read the test certificate");
  auto server = std::make_unique<httplib::SSLServer>(objects.cert, objects.key);
  if (!server->is_valid()) throw std::runtime_error("unable to set up TLS");
  return server;
}

// A request with neither header announces no body, as is usual for DELETE; with_body then skips
// the reader and serves it empty. Transfer-Encoding can list several codings, hence the search
// within the text.
bool has_body(const httplib::Request& req) {
  return req.has_header("Content-Length") || req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos;
}

}  // namespace

PartnerSite::PartnerSite(PartnerSiteOptions options) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.community = options.demo ? demo_community() : basic_community();
  s.community.inline_pictures = options.inline_pictures;
  s.on_request = std::move(options.on_request);
  s.server = make_server(options.tls, s.ca_pem);
  s.server->set_payload_max_length(kPayloadLimit);
  // A partner request may take 30 s as a whole; the site waits as long for a slow sender (a
  // voice note's upload on a busy machine) instead of the library's 5 s.
  s.server->set_read_timeout(std::chrono::seconds(30));
  s.server->set_write_timeout(std::chrono::seconds(30));
  // A reply's head and body leave in separate writes; with Nagle's algorithm the body waits for
  // the client's delayed acknowledgement of the head (40 ms on Linux).
  s.server->set_tcp_nodelay(true);
  // A connection is kept for 100 requests, as Apache httpd's MaxKeepAliveRequests (the library
  // closes one after 5): the program's pages send more than that over a kept connection.
  s.server->set_keep_alive_max_count(kKeptConnectionRequests);
  // Each open connection holds one of the server's threads while it is kept alive, and a scripted
  // pause holds its request's: a few held replies beside two programs' connections would use up
  // the library's default of one thread per core.
  s.server->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  // One pattern takes in every path; choosing the route is left to State::answer. The handlers
  // keep a reference to the state, which lives on the heap until the destructor has joined the
  // thread.
  s.server->Get(".*", [&s](const httplib::Request& req, httplib::Response& res) { s.serve(req, res, req.body, {}); });
  const auto with_body = [&s](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
    std::string body;
    std::vector<RecordedPart> parts;
    if (has_body(req) && req.is_multipart_form_data()) {
      read(
          [&](const httplib::MultipartFormData& part) {
            // The library announces a part first and then delivers its content in pieces, so the
            // second callback appends to the part added last.
            parts.push_back({part.name, part.filename, part.content_type, ""});
            return true;
          },
          [&](const char* data, std::size_t size) {
            parts.back().content.append(data, size);
            return true;
          });
    } else if (has_body(req)) {
      read([&](const char* data, std::size_t size) {
        body.append(data, size);
        return true;
      });
    }
    s.serve(req, res, std::move(body), std::move(parts));
  };
  s.server->Post(".*", with_body);
  s.server->Put(".*", with_body);
  s.server->Delete(".*", with_body);

  // Binding here, and not in the thread, makes the port known before base_url is built and lets a
  // failure reach the caller as an exception. Port 0 asks the system for a free one.
  if (options.port == 0) {
    s.port = s.server->bind_to_any_port("127.0.0.1");
    if (s.port <= 0) throw std::runtime_error("unable to listen on 127.0.0.1");
  } else {
    if (!s.server->bind_to_port("127.0.0.1", options.port)) {
      throw std::runtime_error("unable to listen on 127.0.0.1:" + std::to_string(options.port));
    }
    s.port = options.port;
  }
  s.base_url = (options.tls ? "https://localhost:" : "http://localhost:") + std::to_string(s.port);
  // Comes after the steps that report errors by throwing: the destructor does not run for a
  // constructor that throws, and destroying a thread that was not joined ends the process.
  s.thread = std::thread([&s] { s.server->listen_after_bind(); });
  // Waits until the server reports that it is running, giving up after 5000 pauses of 1 ms.
  for (int i = 0; i < 5000 && !s.server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Stopping makes listen_after_bind return, so the join can end. It has to come before the state is
// destroyed, as the handlers use it.
PartnerSite::~PartnerSite() {
  state_->server->stop();
  if (state_->thread.joinable()) state_->thread.join();
}

int PartnerSite::port() const { return state_->port; }
std::string PartnerSite::base_url() const { return state_->base_url; }
std::string PartnerSite::url(std::string_view path) const { return state_->base_url + std::string(path); }
std::string PartnerSite::ca_pem() const { return state_->ca_pem; }

// Flushes explicitly, because the stream's destructor would swallow a write error; a file that
// could not be opened is caught by the same test. Without TLS the file is empty.
void PartnerSite::write_ca_file(const std::filesystem::path& file) const {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << state_->ca_pem;
  if (!out.flush()) throw std::runtime_error("unable to write " + file.string());
}

// Adds to the replies still waiting. Each is used for one request, in order, and after the last
// the route answers for itself again. While a route is removed its queue is left untouched.
void PartnerSite::script(std::string_view route, std::vector<ScriptedReply> replies) {
  std::lock_guard lock(state_->mu);
  auto& queue = state_->scripts[std::string(route)];
  queue.insert(queue.end(), replies.begin(), replies.end());
}

void PartnerSite::remove_route(std::string_view route) {
  std::lock_guard lock(state_->mu);
  state_->removed.emplace(route);
}

void PartnerSite::restore_route(std::string_view route) {
  std::lock_guard lock(state_->mu);
  // Finds first and erases by iterator, because erasing from a set directly by string_view came
  // only with C++23. Restoring a route that was not removed does nothing.
  if (auto it = state_->removed.find(route); it != state_->removed.end()) state_->removed.erase(it);
}

// Also drops a redirect or oversize script for the path, which would otherwise hide the new
// picture. The erase must come before `path` is moved from.
void PartnerSite::set_image(std::string path, Image image) {
  std::lock_guard lock(state_->mu);
  state_->image_scripts.erase(path);
  state_->community.images[std::move(path)] = std::move(image);
}

void PartnerSite::redirect_image(std::string path, std::string location, int status) {
  std::lock_guard lock(state_->mu);
  state_->image_scripts[std::move(path)] = ImageScript{.redirect = std::pair(std::move(location), status), .length = std::nullopt, .declare_length = true};
}

void PartnerSite::oversize_image(std::string path, std::size_t length, bool declare_length) {
  std::lock_guard lock(state_->mu);
  state_->image_scripts[std::move(path)] = ImageScript{.redirect = std::nullopt, .length = length, .declare_length = declare_length};
}

// Returns a copy, so the test can go through it while further requests arrive.
std::vector<SiteRequest> PartnerSite::requests() const {
  std::lock_guard lock(state_->mu);
  return state_->journal;
}

std::vector<SiteRequest> PartnerSite::requests_to(std::string_view route) const {
  std::lock_guard lock(state_->mu);
  std::vector<SiteRequest> out;
  for (const auto& r : state_->journal) {
    if (r.route == route) out.push_back(r);
  }
  return out;
}

void PartnerSite::clear_requests() {
  std::lock_guard lock(state_->mu);
  state_->journal.clear();
}

// Runs `change` with the lock held, so no request sees a half-made edit. The function must not
// call the site's locking methods, such as requests() or script(), because the mutex cannot be
// taken twice by one thread.
void PartnerSite::edit(const std::function<void(Community&)>& change) {
  std::lock_guard lock(state_->mu);
  change(state_->community);
}

// A snapshot: later requests do not show in it, and changing it does not touch the site.
Community PartnerSite::community() const {
  std::lock_guard lock(state_->mu);
  return state_->community;
}

std::vector<std::string> route_names() {
  std::vector<std::string> names;
  for (const auto& route : partner_routes()) names.emplace_back(route.name);
  return names;
}

}  // namespace solvenar::partner_site
