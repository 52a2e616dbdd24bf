#pragma once
// The signed-in user's settings for the page: get_user_settings answers every setting as name
// to value text, update_user_setting writes one value (creating the setting from its definition
// when the user has none yet). Both are protected and timed; the setting name and value reach
// the settings service exactly as the page sent them.

#include <span>

#include "commands/command_call.hpp"
#include "commands/command_spec.hpp"

namespace solvenar {

CommandResult get_user_settings(CommandCall& call);
CommandResult update_user_setting(CommandCall& call);

// The registry rows of the two commands.
std::span<const CommandSpec> user_settings_commands();

}  // namespace solvenar
