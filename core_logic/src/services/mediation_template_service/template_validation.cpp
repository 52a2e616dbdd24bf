/*
 * Checks the questionnaires of a template definition and reports the first fault as a validation
 * error. The walk goes from questionnaire to question to option in list order and returns at the
 * first failed Status, so later faults stay unreported until the earlier ones are mended. Keys,
 * option values and question types are compared in folded form, while the definition itself is
 * left unchanged.
 */
#include "services/mediation_template_service/template_validation.hpp"

#include <set>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "support/text.hpp"

namespace fellgrove::mediation {

namespace {

// Trimmed, with only the letters A to Z lowered.
std::string folded(std::string_view text) { return text::ascii_lowercase(text::trim(text)); }

Status invalid(std::string message) { return fail(CoreError::validation(std::move(message))); }

Status check_options(const YamlTemplateDef& definition, const YamlQuestionnaireQuestion& question) {
  std::set<std::string> values;
  for (const YamlTemplateOption& option : question.options) {
    if (text::is_blank(option.value)) {
      return invalid(fmt::format("VessimarTemplate '{}' question '{}' has an option with an empty value",
                                 definition.template_key, question.key));
    }
    if (text::is_blank(option.label_i18n_key)) {
      return invalid(fmt::format("VessimarTemplate '{}' question '{}' option '{}' is missing a label_i18n_key",
                                 definition.template_key, question.key, option.value));
    }
    // The set holds folded values, so "Yes" and " yes " count as duplicates; the message quotes
    // the value as written. The set belongs to one question, so other questions may use the same
    // value.
    if (!values.insert(folded(option.value)).second) {
      return invalid(fmt::format("VessimarTemplate '{}' question '{}' has duplicate option value '{}'",
                                 definition.template_key, question.key, option.value));
    }
  }
  return {};
}

Status check_question_type(const YamlTemplateDef& definition, const YamlQuestionnaireQuestion& question) {
  // Folding lets " Single_Choice " pass as "single_choice".
  const std::string type = folded(question.question_type);
  if (type == "text" || type == "yes_no" || type == "textarea") {
    if (question.options.empty()) return {};
    return invalid(fmt::format("VessimarTemplate '{}' question '{}' must not define custom options for '{}'",
                               definition.template_key, question.key, type));
  }
  if (type == "single_choice" || type == "multi_choice") {
    // Only the number of options counts here. Two options "a" and "A" pass this check and then
    // fail in check_options as duplicates.
    if (question.options.size() >= 2) return {};
    return invalid(fmt::format("VessimarTemplate '{}' question '{}' requires at least two options",
                               definition.template_key, question.key));
  }
  return invalid(fmt::format("VessimarTemplate '{}' question '{}' has unsupported question_type '{}'",
                             definition.template_key, question.key, question.question_type));
}

Status check_questionnaire(const YamlTemplateDef& definition, const YamlTemplateQuestionnaire& questionnaire) {
  if (text::is_blank(questionnaire.key)) {
    return invalid(
        fmt::format("VessimarTemplate '{}' has a questionnaire with an empty key", definition.template_key));
  }
  // Made anew for each questionnaire, so two questionnaires may hold the same question key.
  std::set<std::string> keys;
  for (const YamlQuestionnaireQuestion& question : questionnaire.questions) {
    if (text::is_blank(question.key)) {
      return invalid(fmt::format("VessimarTemplate '{}' questionnaire '{}' has a question with an empty key",
                                 definition.template_key, questionnaire.key));
    }
    if (!keys.insert(folded(question.key)).second) {
      return invalid(fmt::format("VessimarTemplate '{}' questionnaire '{}' has duplicate question key '{}'",
                                 definition.template_key, questionnaire.key, question.key));
    }
    // The type is checked first, so a "text" question with options is refused for having them,
    // whatever their contents. The order decides which error a question with several faults
    // reports.
    if (auto ok = check_question_type(definition, question); !ok) return ok;
    if (auto ok = check_options(definition, question); !ok) return ok;
  }
  return {};
}

}  // namespace

// A template without questionnaires passes. The statement questions in question_groups and
// questions are not examined here.
Status validate_vessimar_template(const YamlTemplateDef& definition) {
  for (const YamlTemplateQuestionnaire& questionnaire : definition.questionnaires) {
    if (auto ok = check_questionnaire(definition, questionnaire); !ok) return ok;
  }
  return {};
}

}  // namespace fellgrove::mediation
