#pragma once
// The member's partner account from the interface: signing in with a typed or the saved login,
// saving and clearing the saved sign-in (the local user's "wordpress-member" credential,
// encrypted under the master key), opening the partner site's lost-password page in the default
// browser (no session needed), and replacing the member's picture. Every partner call runs in the
// partner command frame (the picture's replacement is one of its rows) and goes through the one
// partner executor with its single retry; the password is sent as typed and never logged. The saved login alone (without the partner site) is read for the sign-in page when
// the saved sign-in could not reach the site. When the member opens the navigation, a connection to
// the partner site is opened ahead for the page that follows (nothing is sent on it, and it is no
// partner call). The commands keep nothing between calls; any number may run at once.

#include <span>

#include "commands/command_call.hpp"
#include "commands/command_spec.hpp"

namespace solvenar {

asio::awaitable<CommandResult> authenticate_wordpress_member(CommandCall& call);
asio::awaitable<CommandResult> authenticate_saved_wordpress_member(CommandCall& call);
CommandResult save_wordpress_member_credentials(CommandCall& call);
CommandResult load_saved_wordpress_member_login(CommandCall& call);
CommandResult clear_wordpress_member_credentials(CommandCall& call);
CommandResult open_wordpress_password_reset(CommandCall& call);
CommandResult prewarm_wordpress_connection(CommandCall& call);

std::span<const CommandSpec> membership_commands();

}  // namespace solvenar
