/*
 * Reads one script line into a route name and its queue of scripted replies, or into a text naming
 * the first thing found wrong. parse_script_line checks the outer object and the route, then hands
 * each reply to parse_reply, which settles the delay, counts the answers given and builds the one
 * that is left. Errors travel back as unexpected values, and the JSON parser is called with its
 * exceptions off.
 */
#include "script_line.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace solvenar::partner_site {
namespace {

using nlohmann::json;

// The refusal text in parse_reply spells this limit out, so the two must change together.
constexpr std::int64_t kLongestDelayMs = 600'000;

std::optional<std::string> unknown_key(const json& object, std::initializer_list<std::string_view> known) {
  for (const auto& [key, value] : object.items()) {
    if (std::ranges::find(known, key) == known.end()) return key;
  }
  return std::nullopt;
}

// Nullopt covers both a wrong type and a number out of range; the bounds themselves are allowed.
// With 100 to 599, 599 passes, while 600, 1.5 and "503" do not.
std::optional<std::int64_t> integer_in(const json& value, std::int64_t low, std::int64_t high) {
  if (!value.is_number_integer()) return std::nullopt;
  const auto number = value.get<std::int64_t>();
  if (number < low || number > high) return std::nullopt;
  return number;
}

std::expected<ScriptedReply, std::string> parse_reply(const json& given) {
  if (!given.is_object()) return std::unexpected("each reply is a JSON object");
  if (auto key = unknown_key(given, {"delayMs", "afterRoute", "status", "code", "message", "html", "json"})) {
    return std::unexpected("unknown reply key '" + *key + "'");
  }
  std::chrono::milliseconds delay{0};
  // The contains test must come first: given is const, and operator[] on a const object needs the
  // key to exist.
  if (given.contains("delayMs")) {
    const auto ms = integer_in(given["delayMs"], 0, kLongestDelayMs);
    if (!ms) return std::unexpected("delayMs is a whole number from 0 to 600000");
    delay = std::chrono::milliseconds(*ms);
  }
  // Either key alone marks an error answer, so a code without a message is refused further down as
  // incomplete instead of being overlooked.
  const bool error = given.contains("code") || given.contains("message");
  // Counts the kinds of answer: "html" together with "json" gives 0 + 1 + 1 = 2 and is refused,
  // and 0 means the request passes on to the route.
  const int answers = int{error} + int{given.contains("html")} + int{given.contains("json")};
  if (answers > 1) return std::unexpected("a reply gives one of code and message, html or json");
  // Checked before value() is called, since value() throws when the stored type does not convert
  // to bool.
  if (given.contains("afterRoute") && !given["afterRoute"].is_boolean()) return std::unexpected("afterRoute is true or false");
  const bool after_route = given.value("afterRoute", false);
  if (answers == 0) {
    if (given.contains("status")) return std::unexpected("status needs code and message, html or json");
    if (after_route) return std::unexpected("afterRoute needs an answer to send in place of the route's");
    return ScriptedReply::pass(delay);
  }
  // A missing status and one out of range both end as nullopt and share one refusal.
  const auto status = given.contains("status") ? integer_in(given["status"], 100, 599) : std::nullopt;
  if (!status) return std::unexpected("status is a whole number from 100 to 599");

  ScriptedReply reply;
  if (error) {
    // An absent key reads as JSON null here, which is not a string, so absence and a wrong type
    // fail alike.
    if (!given.value("code", json()).is_string() || !given.value("message", json()).is_string()) {
      return std::unexpected("code and message are both texts");
    }
    reply = ScriptedReply::error(static_cast<int>(*status), given["code"].get<std::string>(),
                                 given["message"].get<std::string>());
  } else if (given.contains("html")) {
    if (!given["html"].is_string()) return std::unexpected("html is a text");
    reply = ScriptedReply::not_json(static_cast<int>(*status), given["html"].get<std::string>());
  } else {
    reply = ScriptedReply::json(static_cast<int>(*status), given["json"].dump());
  }
  // Set last, because each branch above assigns a whole new reply and would overwrite them.
  reply.delay = delay;
  reply.after_route = after_route;
  return reply;
}

}  // namespace

std::expected<ScriptLine, std::string> parse_script_line(std::string_view line) {
  const json given = json::parse(line, nullptr, false);
  if (given.is_discarded() || !given.is_object()) return std::unexpected("a script line is one JSON object");
  if (auto key = unknown_key(given, {"script", "replies"})) return std::unexpected("unknown key '" + *key + "'");
  if (!given.value("script", json()).is_string()) return std::unexpected("script names a route");
  ScriptLine parsed{.route = given["script"].get<std::string>(), .replies = {}};
  const auto routes = route_names();
  if (std::ranges::find(routes, parsed.route) == routes.end()) {
    return std::unexpected("the site has no route '" + parsed.route + "'");
  }
  // A missing list becomes null and fails the array test below.
  const json replies = given.value("replies", json());
  if (!replies.is_array() || replies.empty()) return std::unexpected("replies is a list of at least one reply");
  // One bad reply refuses the whole line, so a caller never gets part of a queue.
  for (const auto& reply : replies) {
    auto next = parse_reply(reply);
    if (!next) return std::unexpected(std::move(next.error()));
    parsed.replies.push_back(std::move(*next));
  }
  return parsed;
}

}  // namespace solvenar::partner_site
