#pragma once
// The checks a mediation template passes before it is stored: its questionnaires only (keys not
// blank, question keys unique within a questionnaire, a supported question type with the options
// it allows, option values not blank and unique within a question, every option labelled).
// Keys and types are compared trimmed of Unicode white space and with A-Z folded to a-z; the
// messages quote them as given. The first failing check ends the validation. Pure; safe from
// any thread.

#include "services/mediation_template_service/yaml_definition_records.hpp"
#include "support/core_error.hpp"

namespace fellgrove::mediation {

// Success, or a Validation error naming the template and the first fault.
Status validate_vessimar_template(const YamlTemplateDef& definition);

}  // namespace fellgrove::mediation
