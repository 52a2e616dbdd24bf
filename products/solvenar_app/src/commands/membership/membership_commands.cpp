/*
 * Signs a member in to the partner site, manages the saved credential, updates the avatar, opens
 * the password reset page and warms up the connection. The two sign-in commands share the
 * coroutine sign_in; they differ in where login and password come from and in whether the login
 * goes back with the view. Saving, loading and clearing work on the local store for the session's
 * user. Only the avatar update is a row of the partner frame, the other commands bring their own
 * bodies. A null reply means success with nothing to show, or no saved sign-in.
 */
#include "commands/membership/membership_commands.hpp"

#include "commands/membership/membership_replies.hpp"
#include "commands/partner/partner_calls.hpp"
#include "commands/partner/partner_command_frame.hpp"
#include "config/app_config.hpp"
#include "security/cloud_credentials.hpp"
#include "security/member_credentials.hpp"
#include "services/orlendel_wordpress_service/member_login.hpp"
#include "services/orlendel_wordpress_service/membership_view.hpp"
#include "services/orlendel_wordpress_service/partner_site_state.hpp"
#include "storage/storage_state.hpp"
#include "support/text.hpp"
#include "support/url/url.hpp"

namespace solvenar {
namespace {

namespace wp = fellgrove::wordpress;
using fellgrove::CoreError;
using fellgrove::StorageState;

// These commands work on the local store alone, so the partner site's state is not asked for.
constexpr std::string_view kCredentialStates[] = {state_key::storage, state_key::security, state_key::log};
constexpr std::string_view kLogOnly[] = {state_key::log};
constexpr std::string_view kConnectionStates[] = {state_key::storage, state_key::security, state_key::partner_site};

constexpr TextArg kLogin{"login"};
// A secret argument is read with call.secret(), which gives a SecretString, and not with call[...]
// like the plain texts.
constexpr SecretTextArg kPassword{"password"};
constexpr TextArg kFileName{"fileName"};
constexpr TextArg kContentType{"contentType"};
constexpr TextArg kAvatarBase64{"avatarBase64"};

constexpr ArgSpec kLoginArgs[] = {kSessionToken, kLogin, kPassword};
constexpr ArgSpec kAvatarArgs[] = {kSessionToken, kFileName, kContentType, kAvatarBase64};

// The picture as the page sent it, beside the sign-in the frame adds.
fellgrove::Status avatar_inputs(CommandCall& call, fellgrove::api::ApiInputValues& inputs) {
  // Trimmed before the test, so a picture of blanks only is refused here and nothing is sent. The
  // Base64 text itself is not decoded on this side, and file name and content type are passed on
  // even when empty.
  const std::string_view picture = fellgrove::text::trim(call[kAvatarBase64]);
  if (picture.empty()) return fellgrove::fail(CoreError::validation("Avatar image is required"));
  add_text_input(inputs, "fileName", std::string(fellgrove::text::trim(call[kFileName])));
  add_text_input(inputs, "contentType", std::string(fellgrove::text::trim(call[kContentType])));
  add_text_input(inputs, "avatarBase64", std::string(picture));
  return {};
}

// The avatar route answers as the member login does.
fellgrove::Result<wp::WordpressMembershipView> avatar_view(CommandCall& call, nlohmann::json reply) {
  // The reply parser needs the partner site's address as well as the reply, which is why this step
  // reads the state.
  auto site = call.state<wp::PartnerSiteState>(state_key::partner_site);
  if (!site) return fellgrove::fail(std::move(site.error()));
  return wp::parse_member_login_reply(std::move(reply), wp::kAvatarSource, (*site)->partner_site().address);
}

constexpr PartnerCommand kAvatarUpdate{
    .name = "update_wordpress_member_avatar",
    .states = kPartnerCommandStates,
    .args = kAvatarArgs,
    .label = "Update Solvenar App WordPress avatar",
    .partner = {.prelude = {.needs_credentials_to = "update avatar", .missing = MissingSignIn::SecurityError},
                .endpoint = "wordpress/orlendel-avatar",
                .reply_label = "avatar",
                .sends_sign_in = true,
                .inputs = avatar_inputs,
                .reply = partner_reply_with<nlohmann::json, avatar_view>}};

// The sign-in rows wait for the network and use async_body; the rows with a plain body return
// without waiting. The password reset is the one row without a session, since a member may need it
// before signing in, so its body must not use call.session().
constexpr CommandSpec kMembershipCommands[] = {
    {.name = "authenticate_wordpress_member", .states = kPartnerCommandStates, .args = kLoginArgs, .session = true,
     .label = "Authenticate Solvenar App WordPress member", .async_body = authenticate_wordpress_member},
    {.name = "authenticate_saved_wordpress_member", .states = kPartnerCommandStates, .args = kSessionOnlyArgs,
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
    partner_command_spec<kAvatarUpdate>,
    // No timing line: the page asks each time the member opens the navigation, and nothing is sent.
    {.name = "prewarm_wordpress_connection", .states = kConnectionStates, .args = kSessionOnlyArgs, .session = true,
     .body = prewarm_wordpress_connection},
};

// Login and password are taken by value so that the coroutine owns them across its wait. Call and
// storage are references, and the caller has to keep them alive until it ends.
asio::awaitable<CommandResult> sign_in(CommandCall& call, fellgrove::StorageState& storage, std::string login,
                                       fellgrove::SecretString password, bool reply_with_saved_login) {
  auto opening = open_partner_call(call, storage);
  if (!opening) co_return command_error(opening.error());
  // The login is passed without a move because the saved-login reply below still needs it; the
  // password is not used again and is moved.
  auto view = co_await wp::authenticate_member(std::move(opening->client), std::move(opening->context), login,
                                               std::move(password));
  if (!view) co_return command_error(view.error());
  // The page did not supply the login in this case, so it is told which one was used.
  if (reply_with_saved_login) co_return record_reply(SavedMemberReply{std::move(login), std::move(*view)});
  co_return record_reply(std::move(*view));
}

}  // namespace

asio::awaitable<CommandResult> authenticate_wordpress_member(CommandCall& call) {
  // The login comes with the call, so the saved one is not read and need not exist.
  auto start = start_partner_command(call, {.sign_in = SavedSignIn::NotRead});
  if (!start) co_return command_error(std::move(start.error()));
  co_return co_await sign_in(call, *start->storage, call[kLogin], call.secret(kPassword), false);
}

asio::awaitable<CommandResult> authenticate_saved_wordpress_member(CommandCall& call) {
  auto start = start_partner_command(call, {.sign_in = SavedSignIn::IfSaved});
  if (!start) co_return command_error(std::move(start.error()));
  // No saved sign-in is an ordinary case, not an error: null lets the page tell it from a sign-in
  // that failed.
  if (!start->sign_in) co_return nullptr;
  fellgrove::SavedCredential credential = std::move(*start->sign_in);
  co_return co_await sign_in(call, *start->storage, credential.email, std::move(credential.password), true);
}

CommandResult save_wordpress_member_credentials(CommandCall& call) {
  auto storage = call.state<StorageState>(state_key::storage);
  if (!storage) return command_error(storage.error());
  fellgrove::ElementStoreAccess& store = **storage;
  // Kept in a local because view() only refers to the secret, which must stay alive during the
  // save below.
  const fellgrove::SecretString password = call.secret(kPassword);
  // The session supplies both the user the credential belongs to and the master key, so this works
  // only within a session.
  if (auto saved = wp::save_member_credentials(store, call.session().user_id, call.session().master_key.span(),
                                               call[kLogin], password.view());
      !saved) {
    return command_error(saved.error());
  }
  return nullptr;
}

// Gives back the login alone; the password that is read with it stays out of the reply.
CommandResult load_saved_wordpress_member_login(CommandCall& call) {
  auto storage = call.state<StorageState>(state_key::storage);
  if (!storage) return command_error(storage.error());
  auto saved = saved_partner_sign_in(**storage, call);
  if (!saved) return command_error(saved.error());
  // The outer result tells whether reading worked, the inner value whether anything was saved.
  // Nothing saved gives null.
  if (!saved->has_value()) return nullptr;
  return std::string(fellgrove::text::trim((**saved).email));
}

CommandResult clear_wordpress_member_credentials(CommandCall& call) {
  auto storage = call.state<StorageState>(state_key::storage);
  if (!storage) return command_error(storage.error());
  fellgrove::ElementStoreAccess& store = **storage;
  // Deletes by user and provider, so credentials of other users or other providers stay. No master
  // key is needed for this.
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

CommandResult prewarm_wordpress_connection(CommandCall& call) {
  auto partner = partner_client_of(call);
  if (!partner) return command_error(partner.error());
  // The connection is prepared for a parsed address, so a configured text that is no URL is
  // reported before the client is used.
  auto site = fellgrove::url::Url::parse(partner->site.address);
  if (!site) return command_error(site.error());
  // No outcome is looked at: the null reply says that warming up was asked for, not that a
  // connection stands.
  partner->http.prewarm(*site);
  return nullptr;
}

// The table has static storage, so the span stays valid after the return.
std::span<const CommandSpec> membership_commands() { return kMembershipCommands; }

}  // namespace solvenar
