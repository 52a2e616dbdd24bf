/*
 * Builds the public product identity and compares the namespaces a store was opened with against
 * the expected ones. The check returns at the first pair that differs, so later mismatches stay
 * unreported until that one is resolved.
 */
#include "boot/isolation_contract.hpp"

#include <fmt/format.h>

namespace fellgrove {

ProductMetadata new_app_identity(std::string_view display_name, std::string_view identifier,
                                 SharedSpaceTerminology terminology) {
  return {std::string(display_name), std::string(identifier), std::move(terminology)};
}

Status check_isolation_contract(const ProductNamespaces& found, std::string_view identifier,
                                std::string_view cloud_namespace, std::string_view decentralized_namespace,
                                std::string_view crdt_namespace) {
  const struct {
    std::string_view what;
    std::string_view expected;
    // A reference into the caller's `ProductNamespaces`: the table copies no strings and must not
    // outlive this call.
    const std::string& found;
  } pairs[] = {
      {"Product identifier", identifier, found.identifier},
      {"Cloud namespace", cloud_namespace, found.cloud_namespace},
      {"Decentralized namespace", decentralized_namespace, found.decentralized_namespace},
      {"CRDT namespace", crdt_namespace, found.crdt_namespace},
  };
  // Array order decides which mismatch is reported.
  for (const auto& pair : pairs) {
    if (pair.expected != pair.found) {
      return fail(CoreError::validation(
          fmt::format("{} mismatch. Expected '{}', found '{}'", pair.what, pair.expected, pair.found)));
    }
  }
  return {};
}

}  // namespace fellgrove
