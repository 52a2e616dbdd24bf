#pragma once
// What the stand-in's route handlers share: the answer they build, the context of one request
// (the signed-in member, the path's parameters, the parsed body) with the request checks a
// WordPress REST route makes, and the refusal that ends a handler with a WordPress error reply.
// A handler runs under the site's lock; refusals are thrown inside the site only and caught by
// its dispatcher.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "community.hpp"
#include "record_json.hpp"
#include "site_request.hpp"

namespace solvenar::partner_site {

struct Reply {
  int status = 200;
  std::string content_type = "application/json; charset=UTF-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // A body of this many bytes made while sending (the body's bytes first, then filler), so that
  // oversized images need not be held in memory.
  std::optional<std::size_t> generated_length;
  bool chunked = false;  // sent without a declared length
};

Reply json_reply(const nlohmann::json& value, int status = 200);
// The WordPress REST error shape: {"code", "message", "data": {"status"}}.
Reply wp_error(int status, std::string_view code, std::string_view message);

struct Refusal {
  Reply reply;
};
[[noreturn]] void refuse(int status, std::string_view code, std::string_view message);

struct RouteContext {
  RouteContext(Community& community, const SiteRequest& request, std::string base_url,
               std::map<std::string, std::string> params, std::int64_t now)
      : community(community), request(request), base_url(std::move(base_url)), params(std::move(params)), now(now) {}

  Community& community;
  const SiteRequest& request;
  const Member* caller = nullptr;  // none on the login route
  std::string base_url;            // "https://localhost:PORT"
  std::map<std::string, std::string> params;  // from the route's "{name}" segments
  std::int64_t now = 0;                        // seconds since the epoch

  const Member& me() const { return *caller; }
  View view() const { return View{community, *caller, base_url}; }

  // Query parameters: a missing one is refused as WordPress does ("Missing parameter(s): x").
  std::string query(std::string_view name) const;
  std::optional<std::string> optional_query(std::string_view name) const;
  std::int64_t query_int(std::string_view name) const;
  std::optional<std::int64_t> optional_query_int(std::string_view name) const;

  // The JSON object body; refused unless the body is one.
  const nlohmann::json& body() const;
  std::string body_text(std::string_view key) const;
  std::int64_t body_int(std::string_view key) const;
  bool body_flag(std::string_view key) const;
  std::vector<std::int64_t> body_int_list(std::string_view key) const;

  // Multipart text parts.
  std::string part_text(std::string_view name) const;
  std::optional<std::string> optional_part(std::string_view name) const;

  // A cohort the caller belongs to (administrators belong to every cohort).
  const std::string& cohort(const std::string& cohort_id) const;
  void require_admin() const;

  // Removes the entry of `list` whose id is the path parameter "entry_id"; 404 with
  // "`what` not found." when there is none.
  template <class T>
  Reply delete_entry(std::vector<T>& list, std::string_view what) {
    const auto& id = params.at("entry_id");
    if (std::erase_if(list, [&](const T& entry) { return entry.id == id; }) == 0) {
      refuse(404, "orl_not_found", std::string(what) + " not found.");
    }
    return json_reply({{"deleted", true}, {"id", id}});
  }

 private:
  mutable std::optional<nlohmann::json> body_;
};

// The login and password of a "Basic" authorization value; none when it is malformed.
std::optional<std::pair<std::string, std::string>> basic_credentials(std::string_view header);

// Whether `login` names the member, by user name or (ASCII case ignored) e-mail.
bool names_member(const Member& m, std::string_view login);

// An integer written in decimal with an optional sign, nothing else.
std::optional<std::int64_t> parse_integer(std::string_view text);

using RouteHandler = Reply (*)(RouteContext&);

struct Route {
  std::string_view name;     // the endpoint name: "orlendel-journey-week"
  std::string_view method;   // "GET"
  std::string_view pattern;  // "/wp-json/orl/v1/app/journey/discussions/{discussion_id}"
  bool needs_member = true;  // the X-Orlendel-Authorization sign-in
  bool admin_only = false;
  RouteHandler handler;
};

// Every route of the partner interface, and the featured images and pictures.
std::span<const Route> partner_routes();

// The groups of routes, one per file.
std::vector<Route> member_routes();
std::vector<Route> journey_routes();
std::vector<Route> community_routes();
std::vector<Route> admin_routes();

}  // namespace solvenar::partner_site
