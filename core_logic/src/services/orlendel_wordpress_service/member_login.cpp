/*
 * Turns a login and password into a membership view with one partner call. authenticate_member
 * gathers the inputs, awaits execute_partner_request, and passes the body through
 * partner_json_body to parse_member_login_reply. Errors of the call and of the body check are both
 * rewritten by member_login_failure, while an error of the blank checks returns as it is, before
 * any request.
 */
#include "services/orlendel_wordpress_service/member_login.hpp"

#include <fmt/format.h>

#include "support/text.hpp"

namespace fellgrove::wordpress {
namespace {

// The display text decides, in lowercase, so a site's "Application Passwords are not accepted
// here" is found even when nested inside the wrapped HTTP error. That text is then replaced by
// advice naming the site's domain; any other cause is kept in full after the colon.
CoreError member_login_failure(const CoreError& cause, std::string_view partner_domain) {
  const std::string text = fmt_core_error(cause);
  if (text::ascii_lowercase(text).find("application password") != std::string::npos) {
    return CoreError::security(fmt::format(
        "Orlendel member login failed. Use your normal {} username or email and password.", partner_domain));
  }
  return CoreError::security(fmt::format("Orlendel member login failed: {}", text));
}

}  // namespace

Status check_member_credentials(std::string_view login, std::string_view password) {
  if (text::is_blank(login)) return fail(CoreError::validation(std::string(kLoginRequired)));
  if (text::is_blank(password)) return fail(CoreError::validation(std::string(kPasswordRequired)));
  return {};
}

Status add_member_sign_in_inputs(api::ApiInputValues& inputs, std::string_view login, std::string_view password) {
  if (auto checked = check_member_credentials(login, password); !checked) return checked;
  inputs.insert_or_assign("login", api::TextValue{std::string(text::trim(login))});
  inputs.insert_or_assign("password", api::TextValue{std::string(password)});
  return {};
}

Result<nlohmann::json> partner_json_body(api::ApiCallOutcome outcome, std::string_view label) {
  if (auto* json = std::get_if<api::JsonBody>(&outcome.body)) return std::move(json->value);
  return fail(CoreError::validation(fmt::format("Orlendel {} response was not JSON", label)));
}

asio::awaitable<Result<WordpressMembershipView>> authenticate_member(PartnerClient client,
                                                                     api::ApiCallContext context,
                                                                     std::string login, SecretString password) {
  api::ApiInputValues inputs;
  if (auto added = add_member_sign_in_inputs(inputs, login, password.view()); !added) co_return fail(added.error());
  // The inputs hold their own copy by now, which execute_partner_request wipes when it ends.
  password.wipe();

  // Copied out before the client is moved into the call, since the error texts and the view need
  // them afterwards.
  const std::string domain = client.site.domain;
  const std::string site_url = client.site.address;
  auto outcome = co_await execute_partner_request(std::move(client), std::move(context),
                                                  std::string(kMemberLoginEndpoint), std::move(inputs));
  if (!outcome) co_return fail(member_login_failure(outcome.error(), domain));
  auto body = partner_json_body(std::move(*outcome), "member");
  if (!body) co_return fail(member_login_failure(body.error(), domain));
  co_return parse_member_login_reply(std::move(*body), kMemberLoginSource, site_url);
}

}  // namespace fellgrove::wordpress
