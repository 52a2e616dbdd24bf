/*
 * Answers the product's name, identifier and shared-space wording as one JSON object built from
 * compile-time constants, and supplies the registry row under which the command is found.
 */
#include "commands/system/product_metadata.hpp"

#include "identity/product.hpp"

namespace solvenar {

CommandResult get_product_metadata(CommandCall&) {
  // Ordered objects keep their keys as assigned, so the order of these lines is the order in the
  // reply.
  nlohmann::ordered_json terminology;
  terminology["singularLabel"] = product::kSharedSpaceSingular;
  terminology["pluralLabel"] = product::kSharedSpacePlural;
  terminology["globalDirectoryLabel"] = product::kGlobalDirectoryLabel;
  nlohmann::ordered_json metadata;
  metadata["productDisplayName"] = product::kName;
  metadata["productIdentifier"] = product::kIdentifier;
  metadata["sharedSpaceTerminology"] = std::move(terminology);
  return metadata;
}

namespace {
constexpr CommandSpec kProductSystemCommands[] = {
    {.name = "get_product_metadata", .body = get_product_metadata},
};
}  // namespace

std::span<const CommandSpec> product_system_commands() { return kProductSystemCommands; }

}  // namespace solvenar
