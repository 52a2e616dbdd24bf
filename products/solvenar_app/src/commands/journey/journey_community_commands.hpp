#pragma once
// The journey community commands: week discussions (kept in the local comment mirror), the
// cohort feed and its posts, content reports, the member directory and bios, muting and
// blocking, private and study-group messages, study groups and their members. Each is one row
// of the partner command frame; who may do what is the partner site's decision.

#include <span>

#include "commands/command_spec.hpp"

namespace solvenar {

std::span<const CommandSpec> journey_community_commands();

}  // namespace solvenar
