/*
 * Turns the raw text of one request into checked values for the route handlers and builds their
 * JSON replies. The query, body and part readers either return a converted value or end the
 * handler through refuse, which throws a finished WordPress error reply. The body readers all go
 * through body(), which keeps the parsed object for later calls. The cohort and administrator
 * checks dereference the caller, so it must be set before they run.
 */
#include "route_kit.hpp"

#include <charconv>

#include "support/encoding.hpp"
#include "support/text.hpp"

namespace solvenar::partner_site {

Reply json_reply(const nlohmann::json& value, int status) {
  Reply reply;
  reply.status = status;
  reply.body = value.dump();
  return reply;
}

Reply wp_error(int status, std::string_view code, std::string_view message) {
  return json_reply({{"code", code}, {"message", message}, {"data", {{"status", status}}}}, status);
}

// Throws instead of returning, which is why the readers below dereference a value straight after
// the check that calls missing or invalid.
void refuse(int status, std::string_view code, std::string_view message) {
  throw Refusal{wp_error(status, code, message)};
}

std::optional<std::pair<std::string, std::string>> basic_credentials(std::string_view header) {
  if (!header.starts_with("Basic ")) return std::nullopt;
  const auto decoded = fellgrove::encoding::base64_decode(header.substr(6));
  if (!decoded) return std::nullopt;
  const std::string pair(decoded->begin(), decoded->end());
  // Splits at the first colon, so a password may hold colons itself: "ann:a:b" gives "ann" and
  // "a:b".
  const auto colon = pair.find(':');
  if (colon == std::string::npos) return std::nullopt;
  return std::pair(pair.substr(0, colon), pair.substr(colon + 1));
}

bool names_member(const Member& m, std::string_view login) {
  return m.login == login || fellgrove::text::ascii_iequals(m.email, login);
}

std::optional<std::int64_t> parse_integer(std::string_view text) {
  // from_chars takes a leading minus but no plus, so one plus is dropped first: "+7" gives 7. It
  // also stops quietly at the first foreign character, so "12x" is caught below by comparing end
  // with the end of the text; a number too large for 64 bits sets ec.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

namespace {

[[noreturn]] void missing(std::string_view name) {
  refuse(400, "rest_missing_callback_param", "Missing parameter(s): " + std::string(name));
}

[[noreturn]] void invalid(std::string_view name) {
  refuse(400, "rest_invalid_param", "Invalid parameter(s): " + std::string(name));
}

}  // namespace

std::string RouteContext::query(std::string_view name) const {
  auto value = request.query_value(name);
  if (!value) missing(name);
  return *value;
}

std::optional<std::string> RouteContext::optional_query(std::string_view name) const {
  return request.query_value(name);
}

std::int64_t RouteContext::query_int(std::string_view name) const {
  auto value = parse_integer(query(name));
  if (!value) invalid(name);
  return *value;
}

// Only an absent parameter gives nullopt; one that is present but not an integer is still refused.
std::optional<std::int64_t> RouteContext::optional_query_int(std::string_view name) const {
  auto text = request.query_value(name);
  if (!text) return std::nullopt;
  auto value = parse_integer(*text);
  if (!value) invalid(name);
  return value;
}

const nlohmann::json& RouteContext::body() const {
  // Parsed on the first call and kept, so the returned reference stays good for the life of the
  // context. A refused body stores nothing.
  if (!body_) {
    const auto type = request.header("Content-Type").value_or("");
    // A prefix test, so "application/json; charset=utf-8" passes too.
    if (!type.starts_with("application/json")) refuse(400, "rest_invalid_json", "Invalid JSON body passed.");
    auto parsed = nlohmann::json::parse(request.body, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) refuse(400, "rest_invalid_json", "Invalid JSON body passed.");
    body_ = std::move(parsed);
  }
  return *body_;
}

std::string RouteContext::body_text(std::string_view key) const {
  const auto& object = body();
  auto it = object.find(key);
  if (it == object.end()) missing(key);
  if (!it->is_string()) invalid(key);
  return it->get<std::string>();
}

std::int64_t RouteContext::body_int(std::string_view key) const {
  const auto& object = body();
  auto it = object.find(key);
  if (it == object.end()) missing(key);
  // Goes by the JSON type, not the value: 5 passes, while 5.0 and "5" are refused.
  if (!it->is_number_integer()) invalid(key);
  return it->get<std::int64_t>();
}

bool RouteContext::body_flag(std::string_view key) const {
  const auto& object = body();
  auto it = object.find(key);
  if (it == object.end()) missing(key);
  if (!it->is_boolean()) invalid(key);
  return it->get<bool>();
}

std::vector<std::int64_t> RouteContext::body_int_list(std::string_view key) const {
  const auto& object = body();
  auto it = object.find(key);
  if (it == object.end()) missing(key);
  if (!it->is_array()) invalid(key);
  std::vector<std::int64_t> out;
  for (const auto& item : *it) {
    // One wrong item refuses the whole list; an empty array is accepted and gives an empty list.
    if (!item.is_number_integer()) invalid(key);
    out.push_back(item.get<std::int64_t>());
  }
  return out;
}

std::string RouteContext::part_text(std::string_view name) const {
  auto value = optional_part(name);
  if (!value) missing(name);
  return *value;
}

std::optional<std::string> RouteContext::optional_part(std::string_view name) const {
  const auto* part = request.part(name);
  if (part == nullptr) return std::nullopt;
  return part->content;
}

const std::string& RouteContext::cohort(const std::string& cohort_id) const {
  // An unknown cohort answers 404 before membership is looked at, which answers 403. The result
  // refers to the community's own string, not to the argument, so it may outlive the argument.
  auto it = std::ranges::find(community.cohort_ids, cohort_id);
  if (it == community.cohort_ids.end()) refuse(404, "orl_unknown_cohort", "Unknown Seralune cohort.");
  if (!me().in_cohort(cohort_id)) refuse(403, "orl_not_in_cohort", "You are not a member of this cohort.");
  return *it;
}

void RouteContext::require_admin() const {
  if (!me().is_admin()) refuse(403, "rest_forbidden", "Sorry, you are not allowed to do that.");
}

}  // namespace solvenar::partner_site
