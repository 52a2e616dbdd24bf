// The community routes every member may use: the directory and bios, blocking and muting,
// private and study-group messages, content reports and the cohort's study groups.

#include <algorithm>

#include "record_json.hpp"
#include "route_kit.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace solvenar::partner_site {

namespace {

// Serves the community endpoints of a cohort-based app: listing members, editing bios, blocking
// and muting, messaging, reporting content, and reading resources and study groups. Each handler
// works on the state in ctx.community, resolves the cohort named in the request, and returns JSON,
// mostly shaped by ctx.view(). Failed checks go through refuse, which the handlers rely on not to
// return, so checks come before changes. Blocks saved by one handler decide later whether a direct
// message is accepted. The route table at the end is how the handlers, private to this translation
// unit, are reached from outside.
constexpr std::size_t kBioLimit = 1000;
constexpr std::size_t kMessageLimit = 4000;

// An unknown id and a member of another cohort get the same 404, so a caller cannot tell the two
// apart. The dereference after the check depends on refuse not returning. The result refers to the
// stored member, so writing through it changes the community state.
Member& cohort_member(RouteContext& ctx, const std::string& cohort, std::int64_t id) {
  auto* m = ctx.community.member(id);
  if (m == nullptr || !m->in_cohort(cohort)) refuse(404, "orl_unknown_member", "No such member in this cohort.");
  return *m;
}

Reply members(RouteContext& ctx) {
  const auto& cohort = ctx.cohort(ctx.query("cohort_id"));
  nlohmann::json list = nlohmann::json::array();
  for (const auto& m : ctx.community.members) {
    if (m.in_cohort(cohort)) list.push_back(ctx.view().member(m));
  }
  return json_reply({{"members", list}});
}

Reply bio_save(RouteContext& ctx) {
  const auto& cohort = ctx.cohort(ctx.body_text("cohortId"));
  auto bio = ctx.body_text("bio");
  auto& member = cohort_member(ctx, cohort, ctx.body_int("memberId"));
  // Admins may edit the bio of another member, but only one in the named cohort, because the
  // lookup above has already answered 404 otherwise.
  if (member.id != ctx.me().id && !ctx.me().is_admin()) {
    refuse(403, "orl_forbidden", "You can only change your own bio.");
  }
  // A length of exactly 1000 passes and 1001 is refused. The number is repeated in the message
  // text, so change both together.
  if (fellgrove::utf8::length(bio) > kBioLimit) refuse(400, "orl_bio_too_long", "Bios are limited to 1000 characters.");
  member.bio = std::move(bio);
  return json_reply(ctx.view().member(member));
}

// One handler body serves both blocking and muting: Set is the pointer to the Community member to
// change and Key is the body field holding the flag. The same request type both adds and removes,
// depending on that flag.
template <auto Set, auto Key>
Reply relation_save(RouteContext& ctx) {
  const auto& cohort = ctx.cohort(ctx.body_text("cohortId"));
  const auto flag = ctx.body_flag(Key);
  auto& member = cohort_member(ctx, cohort, ctx.body_int("memberId"));
  if (member.id == ctx.me().id) refuse(400, "orl_self_relation", "You cannot do that to yourself.");
  auto& set = ctx.community.*Set;
  if (flag) {
    // The pair is directional, with the acting member first. If member 5 acts on member 9, {5, 9}
    // is stored and {9, 5} is untouched.
    set.insert({ctx.me().id, member.id});
  } else {
    set.erase({ctx.me().id, member.id});
  }
  return json_reply(ctx.view().member(member));
}

// These are named arrays because a string literal cannot be passed directly as a template
// argument.
constexpr char kBlocked[] = "blocked";
constexpr char kMuted[] = "muted";

// A message with an empty study_group_id is direct and visible only to its two ends, even when the
// viewer is an admin. A group message is visible to admins and to viewers whose current group in
// that cohort matches, so changing groups changes which old messages they see.
bool sees(const Community& c, const Member& viewer, const Message& m) {
  if (m.study_group_id.empty()) return m.sender_id == viewer.id || m.recipient_id == viewer.id;
  const auto* group = c.group_of(m.cohort_id, viewer.id);
  return viewer.is_admin() || (group != nullptr && group->id == m.study_group_id);
}

Reply messages(RouteContext& ctx) {
  const auto& cohort = ctx.cohort(ctx.query("cohort_id"));
  nlohmann::json list = nlohmann::json::array();
  for (const auto& m : ctx.community.messages) {
    if (m.cohort_id == cohort && sees(ctx.community, ctx.me(), m)) list.push_back(ctx.view().message(m));
  }
  return json_reply({{"currentUserId", ctx.me().id}, {"messages", list}});
}

Reply message_save(RouteContext& ctx) {
  const auto& cohort = ctx.cohort(ctx.body_text("cohortId"));
  Message message{.id = ctx.body_text("id"),
                  .cohort_id = cohort,
                  .sender_id = ctx.me().id,
                  .recipient_id = ctx.body_int("recipientId"),
                  .study_group_id = ctx.body_text("studyGroupId"),
                  .body = ctx.body_text("body"),
                  .created_at = ctx.now,
                  .read_at = 0};
  if (fellgrove::text::is_blank(message.id)) refuse(400, "rest_invalid_param", "Invalid parameter(s): id");
  if (fellgrove::text::is_blank(message.body)) refuse(400, "orl_empty_message", "A message needs some text.");
  if (fellgrove::utf8::length(message.body) > kMessageLimit) {
    refuse(400, "orl_message_too_long", "Messages are limited to 4000 characters.");
  }
  // Looking up the id before the recipient checks makes a retry harmless: the sender gets the
  // stored message back, nothing is added, and a block made since the first attempt does not turn
  // the retry into an error. The stored text wins if the body differs.
  if (auto existing = std::ranges::find(ctx.community.messages, message.id, &Message::id);
      existing != ctx.community.messages.end()) {
    if (existing->sender_id != ctx.me().id) refuse(409, "orl_duplicate_id", "That id is already in use.");
    return json_reply(ctx.view().message(*existing));  // the same request again
  }
  if (!message.study_group_id.empty()) {
    // Group messages carry no recipient, so any recipientId sent along is dropped.
    message.recipient_id = 0;
    const auto* mine = ctx.community.group_of(cohort, ctx.me().id);
    const bool known = std::ranges::any_of(ctx.community.study_groups, [&](const StudyGroup& g) {
      return g.id == message.study_group_id && g.cohort_id == cohort;
    });
    // Existence is tested before membership, so a wrong group id gives 404 even to admins, while a
    // real group the sender is not in gives 403.
    if (!known) refuse(404, "orl_unknown_group", "No such study group in this cohort.");
    if (!ctx.me().is_admin() && (mine == nullptr || mine->id != message.study_group_id)) {
      refuse(403, "orl_forbidden", "You can only write to your own study group.");
    }
  } else {
    const auto& to = cohort_member(ctx, cohort, message.recipient_id);
    if (to.id == ctx.me().id) refuse(400, "orl_self_message", "You cannot send a message to yourself.");
    // Either direction of a block stops the message, so both ordered pairs are looked up. Mutes
    // are not consulted here.
    if (ctx.community.blocks.contains({to.id, ctx.me().id}) || ctx.community.blocks.contains({ctx.me().id, to.id})) {
      refuse(403, "orl_blocked", "Messages between you and this member are blocked.");
    }
  }
  ctx.community.messages.push_back(message);
  return json_reply(ctx.view().message(message));
}

Reply message_read(RouteContext& ctx) {
  const auto& cohort = ctx.cohort(ctx.body_text("cohortId"));
  const auto partner = ctx.body_int("partnerId");
  std::int64_t marked = 0;
  for (auto& m : ctx.community.messages) {
    // Only unread direct messages from the partner to the caller match; read_at of 0 means unread.
    // Earlier read times are kept, so repeating the call with nothing new reports marked as 0.
    if (m.cohort_id == cohort && m.study_group_id.empty() && m.sender_id == partner &&
        m.recipient_id == ctx.me().id && m.read_at == 0) {
      m.read_at = ctx.now;
      ++marked;
    }
  }
  return json_reply({{"currentUserId", ctx.me().id}, {"partnerId", partner}, {"marked", marked}, {"readAt", ctx.now}});
}

Reply report(RouteContext& ctx) {
  static constexpr std::string_view kinds[] = {"discussion", "discussion_reply", "journal", "message", "feed_post"};
  static constexpr std::string_view reasons[] = {"spam", "safety", "harassment", "inappropriate", "other", "review"};
  Report r{.id = "",
           .reporter_id = ctx.me().id,
           .target_kind = ctx.body_text("targetKind"),
           .target_id = ctx.body_text("targetId"),
           .cohort_id = ctx.cohort(ctx.body_text("cohortId")),
           .week_number = ctx.body_int("weekNumber"),
           .reason = ctx.body_text("reason"),
           .context = ctx.body_text("context"),
           .created_at = ctx.now};
  if (std::ranges::find(kinds, r.target_kind) == std::end(kinds)) {
    refuse(400, "rest_invalid_param", "Invalid parameter(s): targetKind");
  }
  if (std::ranges::find(reasons, r.reason) == std::end(reasons)) {
    refuse(400, "rest_invalid_param", "Invalid parameter(s): reason");
  }
  if (fellgrove::text::is_blank(r.target_id)) refuse(400, "rest_invalid_param", "Invalid parameter(s): targetId");
  // The id is drawn only after the checks pass, so a refused report does not use one up.
  r.id = ctx.community.new_id("report-");
  ctx.community.reports.push_back(r);
  return json_reply(ctx.view().report(r));
}

Reply resources(RouteContext& ctx) {
  const auto& cohort = ctx.cohort(ctx.query("cohort_id"));
  std::vector<const Resource*> list;
  for (const auto& r : ctx.community.resources) {
    if (r.cohort_id == cohort) list.push_back(&r);
  }
  // Sorts by week, then by sort_order within the week: (2, 1), (2, 3), (3, 0). Ties keep their
  // stored order. Sorting pointers leaves the community's own list as it was.
  std::ranges::stable_sort(list, {}, [](const Resource* r) { return std::pair(r->week_number, r->sort_order); });
  nlohmann::json out = nlohmann::json::array();
  for (const auto* r : list) out.push_back(ctx.view().resource(*r));
  return json_reply({{"resources", out}});
}

Reply study_groups(RouteContext& ctx) {
  const auto& cohort = ctx.cohort(ctx.query("cohort_id"));
  return json_reply(ctx.view().study_groups(cohort));
}

}  // namespace

// The messages path appears twice, with GET listing and POST sending, so method and path together
// identify a route.
std::vector<Route> community_routes() {
  return {
      {"orlendel-journey-members", "GET", "/wp-json/orl/v1/app/journey/members", true, false, &members},
      {"orlendel-journey-member-bio-save", "POST", "/wp-json/orl/v1/app/journey/members/bio", true, false, &bio_save},
      {"orlendel-journey-member-block-save", "POST", "/wp-json/orl/v1/app/journey/members/block", true, false,
       &relation_save<&Community::blocks, kBlocked>},
      {"orlendel-journey-member-mute-save", "POST", "/wp-json/orl/v1/app/journey/members/mute", true, false,
       &relation_save<&Community::mutes, kMuted>},
      {"orlendel-journey-messages", "GET", "/wp-json/orl/v1/app/journey/messages", true, false, &messages},
      {"orlendel-journey-message-save", "POST", "/wp-json/orl/v1/app/journey/messages", true, false, &message_save},
      {"orlendel-journey-message-read", "POST", "/wp-json/orl/v1/app/journey/messages/read", true, false,
       &message_read},
      {"orlendel-journey-report", "POST", "/wp-json/orl/v1/app/journey/reports", true, false, &report},
      {"orlendel-journey-resources", "GET", "/wp-json/orl/v1/app/journey/resources", true, false, &resources},
      {"orlendel-journey-study-groups", "GET", "/wp-json/orl/v1/app/journey/study-groups", true, false,
       &study_groups},
  };
}

}  // namespace solvenar::partner_site
