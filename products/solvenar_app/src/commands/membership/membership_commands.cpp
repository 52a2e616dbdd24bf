#include "commands/membership/membership_commands.hpp"

#include "commands/membership/membership_replies.hpp"
#include "commands/partner/partner_calls.hpp"
#include "config/app_config.hpp"
#include "security/cloud_credentials.hpp"
#include "security/member_credentials.hpp"
#include "services/orlendel_wordpress_service/member_login.hpp"
#include "services/orlendel_wordpress_service/partner_authorization.hpp"
#include "storage/storage_state.hpp"
#include "support/text.hpp"
#include "support/url/url.hpp"

namespace solvenar {
namespace {

namespace wp = fellgrove::wordpress;
using fellgrove::CoreError;
using fellgrove::StorageState;

// Taken in the order of the program's command table (storage, security, HTTP client, log); every
// state is registered before the first command, so the order shows only in a missing state's text.
constexpr std::string_view kPartnerStates[] = {state_key::storage, state_key::security, state_key::partner_site,
                                               state_key::log};
constexpr std::string_view kCredentialStates[] = {state_key::storage, state_key::security, state_key::log};
constexpr std::string_view kLogOnly[] = {state_key::log};
constexpr std::string_view kConnectionStates[] = {state_key::storage, state_key::security, state_key::partner_site};

constexpr TextArg kLogin{"login"};
constexpr SecretTextArg kPassword{"password"};
constexpr TextArg kFileName{"fileName"};
constexpr TextArg kContentType{"contentType"};
constexpr TextArg kAvatarBase64{"avatarBase64"};

constexpr ArgSpec kLoginArgs[] = {kSessionToken, kLogin, kPassword};
constexpr ArgSpec kAvatarArgs[] = {kSessionToken, kFileName, kContentType, kAvatarBase64};

constexpr CommandSpec kMembershipCommands[] = {
    {.name = "authenticate_wordpress_member", .states = kPartnerStates, .args = kLoginArgs, .session = true,
     .label = "Authenticate Solvenar App WordPress member", .async_body = authenticate_wordpress_member},
    {.name = "authenticate_saved_wordpress_member", .states = kPartnerStates, .args = kSessionOnlyArgs,
     .session = true, .label = "Authenticate saved Solvenar App WordPress member",
     .async_body = authenticate_saved_wordpress_member},
    {.name = "save_wordpress_member_credentials", .states = kCredentialStates, .args = kLoginArgs, .session = true,
     .label = "Save Solvenar App WordPress credentials", .body = save_wordpress_member_credentials},
    {.name = "load_saved_wordpress_member_login", .states = kCredentialStates, .args = kSessionOnlyArgs,
     .session = true, .label = "Load saved Solvenar App WordPress login",
     .body = load_saved_wordpress_member_login},
    {.name = "clear_wordpress_member_credentials", .states = kCredentialStates, .args = kSessionOnlyArgs,
     .session = true, .label = "Clear Solvenar App WordPress credentials",
     .body = clear_wordpress_member_credentials},
    {.name = "open_wordpress_password_reset", .states = kLogOnly, .args = {}, .session = false,
     .label = "Open Solvenar App WordPress password reset", .body = open_wordpress_password_reset},
    {.name = "update_wordpress_member_avatar", .states = kPartnerStates, .args = kAvatarArgs, .session = true,
     .label = "Update Solvenar App WordPress avatar", .async_body = update_wordpress_member_avatar},
    // No timing line: the page asks each time the member opens the navigation, and nothing is sent.
    {.name = "prewarm_wordpress_connection", .states = kConnectionStates, .args = kSessionOnlyArgs, .session = true,
     .body = prewarm_wordpress_connection},
};

constexpr std::string_view kAvatarEndpoint = "wordpress/orlendel-avatar";

asio::awaitable<CommandResult> sign_in(CommandCall& call, std::string login, fellgrove::SecretString password,
                                       bool reply_with_saved_login) {
  auto storage = call.state<StorageState>(state_key::storage);
  if (!storage) co_return command_error(storage.error());
  auto opening = open_partner_call(call, **storage);
  if (!opening) co_return command_error(opening.error());
  auto view = co_await wp::authenticate_member(std::move(opening->client), std::move(opening->context), login,
                                               std::move(password));
  if (!view) co_return command_error(view.error());
  if (reply_with_saved_login) co_return record_reply(SavedMemberReply{std::move(login), std::move(*view)});
  co_return record_reply(std::move(*view));
}

asio::awaitable<CommandResult> sign_in_with_saved(CommandCall& call) {
  auto storage = call.state<StorageState>(state_key::storage);
  if (!storage) co_return command_error(storage.error());
  auto saved = saved_partner_sign_in(**storage, call);
  if (!saved) co_return command_error(saved.error());
  if (!saved->has_value()) co_return nullptr;
  fellgrove::SavedCredential credential = std::move(**saved);
  co_return co_await sign_in(call, credential.email, std::move(credential.password), true);
}

asio::awaitable<CommandResult> replace_avatar(CommandCall& call) {
  auto storage = call.state<StorageState>(state_key::storage);
  if (!storage) co_return command_error(storage.error());
  auto saved = saved_partner_sign_in(**storage, call);
  if (!saved) co_return command_error(saved.error());
  if (!saved->has_value()) {
    co_return command_error(CoreError::security("Saved WordPress credentials are required to update avatar"));
  }
  const fellgrove::SavedCredential& credential = **saved;
  if (auto checked = wp::check_member_credentials(credential.email, credential.password.view()); !checked) {
    co_return command_error(checked.error());
  }
  const std::string_view picture = fellgrove::text::trim(call[kAvatarBase64]);
  if (picture.empty()) co_return command_error(CoreError::validation("Avatar image is required"));
  auto opening = open_partner_call(call, **storage);
  if (!opening) co_return command_error(opening.error());

  const std::string login(fellgrove::text::trim(credential.email));
  fellgrove::api::ApiInputValues inputs;
  inputs.insert(wp::partner_authorization_header(login, credential.password.view()));
  inputs.emplace("login", fellgrove::api::TextValue{login});
  inputs.emplace("password", fellgrove::api::TextValue{std::string(credential.password.view())});
  inputs.emplace("fileName", fellgrove::api::TextValue{std::string(fellgrove::text::trim(call[kFileName]))});
  inputs.emplace("contentType",
                 fellgrove::api::TextValue{std::string(fellgrove::text::trim(call[kContentType]))});
  inputs.emplace("avatarBase64", fellgrove::api::TextValue{std::string(picture)});

  const std::string site_url = opening->client.site.address;
  auto outcome = co_await wp::execute_partner_request(std::move(opening->client), std::move(opening->context),
                                                      std::string(kAvatarEndpoint), std::move(inputs));
  if (!outcome) co_return command_error(outcome.error());
  auto body = wp::partner_json_body(std::move(*outcome), "avatar");
  if (!body) co_return command_error(body.error());
  co_return record_reply(wp::parse_member_login_reply(std::move(*body), wp::kAvatarSource, site_url));
}

}  // namespace

asio::awaitable<CommandResult> authenticate_wordpress_member(CommandCall& call) {
  co_return co_await sign_in(call, call[kLogin], call.secret(kPassword), false);
}

asio::awaitable<CommandResult> authenticate_saved_wordpress_member(CommandCall& call) {
  co_return co_await sign_in_with_saved(call);
}

CommandResult save_wordpress_member_credentials(CommandCall& call) {
  auto storage = call.state<StorageState>(state_key::storage);
  if (!storage) return command_error(storage.error());
  fellgrove::ElementStoreAccess& store = **storage;
  const fellgrove::SecretString password = call.secret(kPassword);
  if (auto saved = wp::save_member_credentials(store, call.session().user_id, call.session().master_key.span(),
                                               call[kLogin], password.view());
      !saved) {
    return command_error(saved.error());
  }
  return nullptr;
}

CommandResult load_saved_wordpress_member_login(CommandCall& call) {
  auto storage = call.state<StorageState>(state_key::storage);
  if (!storage) return command_error(storage.error());
  auto saved = saved_partner_sign_in(**storage, call);
  if (!saved) return command_error(saved.error());
  if (!saved->has_value()) return nullptr;
  return std::string(fellgrove::text::trim((**saved).email));
}

CommandResult clear_wordpress_member_credentials(CommandCall& call) {
  auto storage = call.state<StorageState>(state_key::storage);
  if (!storage) return command_error(storage.error());
  fellgrove::ElementStoreAccess& store = **storage;
  if (auto cleared = fellgrove::delete_cloud_credentials(store, call.session().user_id,
                                                         fellgrove::kPartnerCredentialProvider);
      !cleared) {
    return command_error(cleared.error());
  }
  return nullptr;
}

CommandResult open_wordpress_password_reset(CommandCall& call) {
  const std::string address = call.registry().configuration().values.partner_site_address + "/my-account/lost-password/";
  fellgrove::Status opened = call.shell() != nullptr
                                 ? call.shell()->open_url(address)
                                 : fellgrove::fail(CoreError::internal("no shell is running"));
  if (!opened) return command_error("Unable to open the default browser: " + opened.error().message);
  return nullptr;
}

asio::awaitable<CommandResult> update_wordpress_member_avatar(CommandCall& call) {
  co_return co_await replace_avatar(call);
}

CommandResult prewarm_wordpress_connection(CommandCall& call) {
  auto partner = partner_client_of(call);
  if (!partner) return command_error(partner.error());
  auto site = fellgrove::url::Url::parse(partner->site.address);
  if (!site) return command_error(site.error());
  partner->http.prewarm(*site);
  return nullptr;
}

std::span<const CommandSpec> membership_commands() { return kMembershipCommands; }

}  // namespace solvenar
