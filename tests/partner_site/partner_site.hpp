#pragma once
// A stand-in of the partner site for tests and demonstrations: a real HTTP or HTTPS server on
// loopback that answers every route of the partner plug-in's REST interface over an in-memory
// community, checks the "X-Orlendel-Authorization" sign-in (Basic, the member's login or e-mail
// and password) and the administrator routes as the site does, serves the featured images and
// pictures, and journals every request it receives.
//
//   PartnerSite site({.tls = true});
//   ... point the program at site.base_url(), trusting site.ca_pem() ...
//   site.script("orlendel-journey-week", {ScriptedReply::status(503), ScriptedReply::pass()});
//   EXPECT_EQ(site.requests_to("orlendel-journey-week").size(), 2);
//
// Scripting: each route (named by its endpoint name, "orlendel-journey-week") can be given a
// sequence of replies used one per request before the route answers as usual again; a reply may
// pause first, answer any status, a body that is not JSON or a redirect, or pass the request on
// to the route; an answer may also come after the route did its work, in place of its reply. A route can be removed (it then answers 404 "rest_no_route" as WordPress does
// for a route it does not know). Images can be redirected or made oversized.
//
// The server runs from construction until destruction on its own threads; every member is safe
// to call from any thread while it runs.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "community.hpp"
#include "site_request.hpp"

namespace solvenar::partner_site {

struct ScriptedReply {
  int status = 200;
  std::optional<std::string> body;  // none: the route answers (after the delay)
  std::string content_type = "application/json; charset=UTF-8";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};
  // The route runs first and keeps what it was sent; `body` goes back in place of its reply: a
  // site that did the work and whose answer was lost on the way (a gateway's 502 after the write).
  bool after_route = false;

  static ScriptedReply pass(std::chrono::milliseconds delay = {});
  static ScriptedReply json(int status, std::string body);
  // The WordPress error shape {"code", "message", "data": {"status"}}.
  static ScriptedReply error(int status, std::string_view code, std::string_view message);
  // A status with a short WordPress error body ("orl_scripted_failure").
  static ScriptedReply status_only(int status);
  static ScriptedReply not_json(int status, std::string body, std::string content_type = "text/html; charset=UTF-8");
  static ScriptedReply redirect(std::string location, int status = 302);
};

struct PartnerSiteOptions {
  bool tls = false;   // HTTPS with a certificate from a fresh test authority
  int port = 0;       // 0: any free port
  bool demo = false;  // the demo community instead of the basic one
  bool inline_pictures = false;  // member pictures as data addresses (Community::inline_pictures)
  // Called with each request once it is journalled, on the server's threads (possibly several
  // at once).
  std::function<void(const SiteRequest&)> on_request{};
};

class PartnerSite {
 public:
  explicit PartnerSite(PartnerSiteOptions options = {});
  ~PartnerSite();
  PartnerSite(const PartnerSite&) = delete;
  PartnerSite& operator=(const PartnerSite&) = delete;

  int port() const;
  std::string base_url() const;  // "https://localhost:PORT" (http without TLS)
  std::string url(std::string_view path) const;
  std::string ca_pem() const;  // the test authority's certificate; empty without TLS
  // Writes the authority's certificate to `file` (creating its folder).
  void write_ca_file(const std::filesystem::path& file) const;

  void script(std::string_view route, std::vector<ScriptedReply> replies);
  void remove_route(std::string_view route);
  void restore_route(std::string_view route);
  // Images below the site's address ("/wp-content/uploads/...").
  void set_image(std::string path, Image image);
  void redirect_image(std::string path, std::string location, int status = 302);
  // An image whose body is `length` bytes (a JPEG head, then filler), with its length declared
  // or sent chunked without one.
  void oversize_image(std::string path, std::size_t length, bool declare_length = true);

  std::vector<SiteRequest> requests() const;
  std::vector<SiteRequest> requests_to(std::string_view route) const;
  void clear_requests();

  // Runs `change` on the community under the site's lock.
  void edit(const std::function<void(Community&)>& change);
  Community community() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The names of every route the site answers, in table order.
std::vector<std::string> route_names();

}  // namespace solvenar::partner_site
