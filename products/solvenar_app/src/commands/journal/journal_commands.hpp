#pragma once
// The partner journal from the interface: one refresh of the partner site's newest posts into
// the local journal cache with their featured images, answered with the cached entries (and
// whether the refresh failed so that they are only what earlier calls cached). Needs the saved
// partner sign-in. Keeps nothing between calls; two refreshes may run at once.

#include <span>

#include "commands/command_call.hpp"
#include "commands/command_spec.hpp"

namespace solvenar {

CommandResult load_solvenar_app_journal(CommandCall& call);

std::span<const CommandSpec> journal_commands();

}  // namespace solvenar
