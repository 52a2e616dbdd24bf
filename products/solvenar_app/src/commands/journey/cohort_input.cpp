/*
 * Adds cohort_id with the spacing the caller picks: " w1 " goes out as "w1" for Trimmed and with
 * both spaces for AsReceived.
 */
#include "commands/journey/cohort_input.hpp"

#include <string>

#include "commands/journey/journey_args.hpp"
#include "commands/partner/partner_inputs.hpp"
#include "support/text.hpp"

namespace solvenar {

void add_cohort_input(fellgrove::api::ApiInputValues& inputs, const CommandCall& call, CohortSpacing spacing) {
  const std::string& cohort = call[journey_args::kCohort];
  add_text_input(inputs, "cohort_id",
                 spacing == CohortSpacing::Trimmed ? std::string(fellgrove::text::trim(cohort)) : cohort);
}

}  // namespace solvenar
