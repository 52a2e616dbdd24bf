#pragma once
// The journey content commands: the programme overview, one week's page, lesson completion,
// the meeting and external links, journal entries with voice notes, resources and meeting
// videos. Each is one row of the partner command frame.

#include <span>

#include "commands/command_spec.hpp"

namespace solvenar {

std::span<const CommandSpec> journey_content_commands();

}  // namespace solvenar
