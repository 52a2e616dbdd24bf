/*
 * Assembles the boot contract in steps: the required dimensions go in at creation, then the
 * setting definition is appended and the seed records are built from the links in the
 * configuration.
 */
#include "boot_elements/product_boot_contract.hpp"

#include "boot/product_seed_list.hpp"
#include "config/app_config.hpp"
#include "identity/product.hpp"

namespace solvenar {

const std::array<std::string, 7>& product_required_dimensions() {
  // The same names, in the same order, that the store is opened with.
  static const std::array<std::string, 7> dimensions = [] {
    std::array<std::string, 7> names;
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = product::kDimensions[i];
    return names;
  }();
  return dimensions;
}

fellgrove::UserSettingDefinition last_acim_location_definition() {
  // Fields not assigned below keep the defaults of the type.
  fellgrove::UserSettingDefinition definition;
  definition.setting_name = "LastACIMLocation";
  definition.label = "Last ACIM Location";
  definition.description = "Most recent Veyrith section opened by the reader.";
  definition.parent = "ACIM Reader";
  definition.input_type = "Readonly";
  return definition;
}

fellgrove::JourneyLinks product_journey_links(const fellgrove::AppConfig& config) {
  // The order matters: the meeting link fills the first member of JourneyLinks and the partner
  // address the second.
  return {fellgrove::seralune_meeting_link(config.seralune_meeting_host), config.partner_site_address};
}

fellgrove::ProductBootContract product_boot_contract(const fellgrove::AppConfig& config) {
  fellgrove::ProductBootContract contract = fellgrove::new_boot_contract(product_required_dimensions(), {});
  contract.setting_definitions.push_back(last_acim_location_definition());
  contract.seed_records = fellgrove::seed_elements(product_journey_links(config));
  return contract;
}

// A default-constructed configuration supplies the links here.
fellgrove::ProductBootContract product_boot_contract() { return product_boot_contract(fellgrove::AppConfig{}); }

}  // namespace solvenar
