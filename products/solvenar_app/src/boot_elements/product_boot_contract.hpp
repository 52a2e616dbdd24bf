#pragma once
// This product's declaration to the element engine: its boot contract (the seven dimensions it
// requires, its one user-setting definition and its 852 seed records: the study catalogue, the
// books' sections and structures, the journey cohorts and weeks) and the links its journey
// weeks carry. Every call builds the same contract anew from the built-in data and the
// program's configuration; a fault in the built-in book data stops the program. Safe on any
// thread.

#include <array>
#include <string>

#include "boot/journey_syllabus.hpp"
#include "config/app_config.hpp"
#include "boot/product_boot_contract.hpp"
#include "services/settings_service/user_setting_definition.hpp"

namespace solvenar {

// The web host of the programme's meeting service (a configuration value).

// "Users", "Settings", "IAM", "APIs", "Content", "Veyrith", "Orlendel".
const std::array<std::string, 7>& product_required_dimensions();

// "LastACIMLocation": the reader's most recently opened section, kept read-only.
fellgrove::UserSettingDefinition last_acim_location_definition();

// The meeting link of the programme (on the configured meeting host) and the partner site's home
// address (the configured partner site address).
fellgrove::JourneyLinks product_journey_links(const fellgrove::AppConfig& config);

// The contract for the program's configuration; without one, for the compiled defaults.
fellgrove::ProductBootContract product_boot_contract(const fellgrove::AppConfig& config);
fellgrove::ProductBootContract product_boot_contract();

}  // namespace solvenar
