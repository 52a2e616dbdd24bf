// The member routes: sign-in with login and password, the picture upload, and the published
// posts of the partner journal.

#include <algorithm>

#include "record_json.hpp"
#include "route_kit.hpp"
#include "sign_in.hpp"
#include "support/encoding.hpp"
#include "support/text.hpp"

namespace solvenar::partner_site {

namespace {

// Applies to the decoded picture, 2,097,152 bytes, not to its longer base64 text.
constexpr std::size_t kAvatarLimit = 2 * 1024 * 1024;

// Forgives spaces around the login but compares the password exactly. The result points into
// c.members, or is null when nobody matches; member_avatar relies on that address to compare
// identities.
const Member* find_member(const Community& c, std::string_view login, std::string_view password) {
  const auto trimmed = fellgrove::text::trim(login);
  for (const auto& m : c.members) {
    if (names_member(m, trimmed) && m.password == password) return &m;
  }
  return nullptr;
}

Reply member_login(RouteContext& ctx) {
  const auto login = ctx.body_text("login");
  const auto password = ctx.body_text("password");
  if (fellgrove::text::is_blank(login) || password.empty()) {
    refuse(400, "orl_missing_credentials", "A username or email and a password are required.");
  }
  // This block only chooses a clearer message for an application password used in the wrong place.
  // Any other mismatch falls through to authenticate_login, which makes the actual decision.
  if (find_member(ctx.community, login, password) == nullptr) {
    const bool application = std::ranges::any_of(ctx.community.members, [&](const Member& m) {
      return !m.application_password.empty() && m.application_password == password;
    });
    if (application) {
      refuse(401, "orl_application_password", "Application passwords cannot be used here; use your account password.");
    }
  }
  const Member& member = authenticate_login(ctx.community, login, password, ctx.base_url, ctx.now);
  // The route runs without a signed-in caller, so the view is built here for the member just
  // found.
  return json_reply(View{ctx.community, member, ctx.base_url}.membership(member));
}

// Matches the exact lower-case type; an empty result means that the picture is refused.
std::string extension_for(std::string_view content_type) {
  if (content_type == "image/png") return "png";
  if (content_type == "image/jpeg") return "jpg";
  if (content_type == "image/gif") return "gif";
  if (content_type == "image/webp") return "webp";
  return "";
}

Reply member_avatar(RouteContext& ctx) {
  const auto login = ctx.part_text("login");
  const auto password = ctx.part_text("password");
  // Compares addresses: both pointers lead into the community's member list, so they are equal
  // only for the same member. Wrong credentials give null, which differs from the caller that
  // run_route has set for this route.
  if (find_member(ctx.community, login, password) != ctx.caller) {
    refuse(403, "orl_avatar_forbidden", "The picture can only be changed by the signed-in member.");
  }
  const auto file_name = ctx.part_text("fileName");
  const auto content_type = ctx.part_text("contentType");
  const auto encoded = ctx.part_text("avatarBase64");
  const auto extension = extension_for(content_type);
  if (extension.empty()) refuse(400, "orl_invalid_avatar", "Pictures must be PNG, JPEG, GIF or WebP images.");
  auto bytes = fellgrove::encoding::base64_decode(encoded);
  if (!bytes || bytes->empty()) refuse(400, "orl_invalid_avatar", "The picture could not be read.");
  if (bytes->size() > kAvatarLimit) refuse(413, "orl_avatar_too_large", "The picture is larger than 2 MB.");
  // ctx.me() serves to read, so the same member is fetched again as a changeable record.
  Member& me = *ctx.community.member(ctx.me().id);
  // The path begins with the prefix under which State::answer serves pictures, so the new one can
  // be fetched at once. The new id gives each upload its own path, and the former picture stays at
  // its old one.
  me.avatar_path = "/wp-content/uploads/avatars/" + std::to_string(me.id) + "-" +
                   ctx.community.new_id("") + "." + extension;
  ctx.community.images[me.avatar_path] = Image{content_type, std::string(bytes->begin(), bytes->end())};
  auto reply = View{ctx.community, me, ctx.base_url}.membership(me);
  reply["message"] = "Picture " + file_name + " saved.";
  return json_reply(reply);
}

Reply posts(RouteContext& ctx) {
  const auto per_page = ctx.optional_query_int("per_page").value_or(10);
  const auto page = ctx.optional_query_int("page").value_or(1);
  if (per_page < 1 || per_page > 100) refuse(400, "rest_invalid_param", "Invalid parameter(s): per_page");
  if (page < 1) refuse(400, "rest_invalid_param", "Invalid parameter(s): page");
  const auto total = static_cast<std::int64_t>(ctx.community.posts.size());
  // Rounds up: 23 posts at 10 a page give (23 + 9) / 10 = 3 pages. Page 3 then runs from index 20
  // up to min(23, 30) and holds 3 posts.
  const auto pages = (total + per_page - 1) / per_page;
  // Page 1 is accepted even when there are no posts and gives an empty list with 0 pages. The
  // check also keeps the products below small, since a huge page number is refused before it is
  // multiplied.
  if (page > std::max<std::int64_t>(pages, 1)) {
    refuse(400, "rest_post_invalid_page_number",
           "The page number requested is larger than the number of pages available.");
  }
  nlohmann::json list = nlohmann::json::array();
  const View view = ctx.view();
  for (auto i = (page - 1) * per_page; i < std::min(total, page * per_page); ++i) {
    list.push_back(view.post(ctx.community.posts[static_cast<std::size_t>(i)]));
  }
  auto reply = json_reply(list);
  reply.headers = {{"X-WP-Total", std::to_string(total)}, {"X-WP-TotalPages", std::to_string(pages)}};
  return reply;
}

// WordPress's own "users/me", signed in with an application password in "Authorization".
Reply current_user(RouteContext& ctx) {
  // Reads the standard header itself, because the route is listed without needs_member; the app's
  // own routes sign in through another header.
  const auto header = ctx.request.header("Authorization");
  if (!header) refuse(401, "rest_not_logged_in", "You are not currently logged in.");
  const auto credentials = basic_credentials(*header);
  if (!credentials) refuse(401, "rest_not_logged_in", "You are not currently logged in.");
  for (const auto& m : ctx.community.members) {
    // The test for an empty application password matters: without it a member who has none would
    // match a request with an empty password.
    if (names_member(m, credentials->first) && !m.application_password.empty() &&
        m.application_password == credentials->second) {
      // One stored picture stands for the three sizes.
      const auto avatar = View{ctx.community, m, ctx.base_url}.absolute(m.avatar_path);
      return json_reply({{"id", m.id},
                         {"name", m.display_name},
                         {"slug", m.login},
                         {"email", m.email},
                         {"roles", m.roles},
                         {"avatar_urls", {{"24", avatar}, {"48", avatar}, {"96", avatar}}}});
    }
  }
  refuse(401, "incorrect_password", "The provided password is an invalid application password.");
}

}  // namespace

std::vector<Route> member_routes() {
  return {
      {"current-user", "GET", "/wp-json/wp/v2/users/me", false, false, &current_user},
      {"orlendel-member", "POST", "/wp-json/orl/v1/member/login", false, false, &member_login},
      {"orlendel-avatar", "POST", "/wp-json/orl/v1/member/avatar", true, false, &member_avatar},
      {"orlendel-posts", "GET", "/wp-json/orl/v1/app/posts", true, false, &posts},
  };
}

}  // namespace solvenar::partner_site
