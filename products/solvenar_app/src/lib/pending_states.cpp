/*
 * Compares a product's namespaces with the expected ones and builds a fixed boot contract of seven
 * names and one setting definition. The two functions share no state and can be called in any
 * order.
 */
#include "lib/pending_states.hpp"

#include <fmt/format.h>

namespace solvenar::standin {

// Checks identifier, cloud, decentralized and CRDT in that order and reports only the first
// difference. With cloud 'a' expected and 'b' found, the text is "Cloud namespace mismatch.
// Expected 'a', found 'b'".
fellgrove::Status check_isolation_contract(const fellgrove::ProductNamespaces& found, std::string_view identifier,
                                           std::string_view cloud, std::string_view decentralized,
                                           std::string_view crdt) {
  auto differ = [](std::string_view what, std::string_view expected, std::string_view got) {
    return fellgrove::fail(
        fellgrove::CoreError::validation(fmt::format("{} mismatch. Expected '{}', found '{}'", what, expected, got)));
  };
  if (found.identifier != identifier) return differ("Product identifier", identifier, found.identifier);
  if (found.cloud_namespace != cloud) return differ("Cloud namespace", cloud, found.cloud_namespace);
  if (found.decentralized_namespace != decentralized)
    return differ("Decentralized namespace", decentralized, found.decentralized_namespace);
  if (found.crdt_namespace != crdt) return differ("CRDT namespace", crdt, found.crdt_namespace);
  return {};
}

ProductBootContract product_boot_contract() {
  fellgrove::UserSettingDefinition last_location;
  last_location.setting_name = "LastACIMLocation";
  last_location.label = "Last ACIM Location";
  last_location.description = "Most recent Veyrith section opened by the reader.";
  last_location.parent = "ACIM Reader";
  last_location.input_type = "Readonly";
  return {{"Users", "Settings", "IAM", "APIs", "Content", "Veyrith", "Orlendel"}, {std::move(last_location)}};
}

}  // namespace solvenar::standin
