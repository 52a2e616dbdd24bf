#pragma once
// The seven reader commands and the study catalogue command as command bodies, with their
// registry rows. The command road takes their states and arguments (the annotation's "input"
// is read as a record already then, so a malformed one runs nothing), notes the start and the
// activity label, checks the session, and after the body wipes the session's master key and
// writes the one timing line. Each body calls one reader service with the session copy's user
// id and master key and answers the service's record as JSON; `open_acim_section` also records
// the section in the user setting "LastACIMLocation".
//
// The bodies hold no lock across their steps and keep no state; every call works on its own
// session copy, so any number of calls may run at once.

#include <span>

#include "commands/command_call.hpp"
#include "commands/command_spec.hpp"

namespace solvenar {

CommandResult load_acim_catalog(CommandCall& call);
CommandResult open_acim_section(CommandCall& call);
CommandResult set_acim_section_state(CommandCall& call);
CommandResult search_acim_sections(CommandCall& call);
CommandResult list_acim_annotations(CommandCall& call);
CommandResult save_acim_annotation(CommandCall& call);
CommandResult delete_acim_annotation(CommandCall& call);

// No session: the catalogue holds no user data.
CommandResult load_solvenar_app_catalog(CommandCall& call);

// The rows of the seven reader commands and load_solvenar_app_catalog.
std::span<const CommandSpec> reader_commands();

}  // namespace solvenar
