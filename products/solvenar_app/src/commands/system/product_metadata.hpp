#pragma once
// get_product_metadata: the product's identity and wording, the same object on every call.
// The registry rows of this product's own system commands.

#include <span>

#include "commands/command_call.hpp"

namespace solvenar {

CommandResult get_product_metadata(CommandCall& call);

std::span<const CommandSpec> product_system_commands();

}  // namespace solvenar
