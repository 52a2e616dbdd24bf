#pragma once
// The query input "cohort_id" of a journey command's "cohortId" argument. The community commands
// send the cohort trimmed; the content commands send it exactly as received, as their local week
// lookups compare it untrimmed too.

#include "commands/command_call.hpp"
#include "services/api_layer/calls/api_input_value.hpp"

namespace solvenar {

enum class CohortSpacing { AsReceived, Trimmed };
void add_cohort_input(fellgrove::api::ApiInputValues& inputs, const CommandCall& call, CohortSpacing spacing);

}  // namespace solvenar
