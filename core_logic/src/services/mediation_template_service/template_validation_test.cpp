// The template checks: only questionnaires are checked, keys and types compared trimmed and
// with A-Z folded, the messages quoting them as given, the first fault reported.

#include "services/mediation_template_service/template_validation.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fellgrove::mediation {
namespace {

// The values fill the record by position, so their order must follow its fields. The fixed "text"
// is the question's text key, not its type, and the fixed true is the required flag. Neither has a
// part in the checks. Left out, `options` is empty, which suits the free-text types.
YamlQuestionnaireQuestion question(std::string key, std::string type, std::vector<YamlTemplateOption> options = {}) {
  return {std::move(key), "text", std::nullopt, std::move(type), true, std::move(options), std::nullopt};
}

// Sets only the key that the messages quote and the part that is checked. The other fields keep
// their initial values, so a fault reported for such a record comes from its questionnaires.
YamlTemplateDef template_with(std::vector<YamlTemplateQuestionnaire> questionnaires) {
  YamlTemplateDef definition;
  definition.template_key = "tpl";
  definition.questionnaires = std::move(questionnaires);
  return definition;
}

// Filled by position as well: title key, order 1 and wizard mode off are constants, leaving the
// key and the questions to vary.
YamlTemplateQuestionnaire questionnaire(std::string key, std::vector<YamlQuestionnaireQuestion> questions) {
  return {std::move(key), "title", 1, false, std::move(questions)};
}

// The smallest list a choice question accepts: two entries whose values differ after folding, both
// labelled. It also serves as the options that a free-text question must refuse.
const std::vector<YamlTemplateOption> kTwo = {{"a", "la"}, {"b", "lb"}};

// Turns both results into one text, so that a table row can hold either. The kind is checked with
// EXPECT, which does not stop the test, so a wrong kind is reported and the message is still
// compared.
std::string outcome(const YamlTemplateDef& definition) {
  auto checked = validate_vessimar_template(definition);
  if (checked) return "valid";
  EXPECT_EQ(checked.error().kind, ErrorKind::Validation);
  return checked.error().message;
}

// Fills the parts outside the questionnaires with blanks that would be faults inside one, and
// expects them to pass.
TEST(TemplateValidation, ChecksQuestionnairesOnly) {
  YamlTemplateDef definition = template_with({});
  // GCC 12 takes the standard library's inlined copy of a literal into a string for an
  // overlapping one (a false -Wrestrict of that compiler).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
  definition.template_key = " ";
#pragma GCC diagnostic pop
  // A statement question with an empty key and an empty text key. The same empty key in a
  // questionnaire's question would be refused.
  definition.questions = {{"", "", std::nullopt, false, std::nullopt, std::nullopt, std::nullopt}};
  definition.suggested_steps = {{"", 0, "", std::nullopt}};
  EXPECT_EQ(outcome(definition), "valid");
}

// The rows follow the nesting: questionnaire key, question key, question type, number of options,
// then each option's value and label. Rows expecting "valid" mark the limits of a rule, such as
// one key used in two different questionnaires.
TEST(TemplateValidation, RefusesTheFirstFaultWithItsMessage) {
  struct Case {
    const char* name;
    YamlTemplateDef definition;
    // The full expected message, or "valid" for a template that passes. The whole text is
    // compared, so a change of wording in the validation must be made here too.
    std::string message;
  };
  // Three groups of rows are easy to misread. U+3000 is white space outside ASCII, so a key of a
  // space and U+3000 is blank, while the UTF-8 pairs for upper and lower case e-acute stay two
  // different keys. An unsupported type is quoted as given, as in ' \t', but the message about
  // forbidden options names the folded type: " TextArea" appears as 'textarea'. In the last row
  // the bad type in questionnaire 'q' hides the empty key of the questionnaire after it.
  const Case cases[] = {
      {"two questionnaires with one key", template_with({questionnaire("q", {}), questionnaire("q", {})}), "valid"},
      {"blank questionnaire key", template_with({questionnaire("  ", {})}),
       "VessimarTemplate 'tpl' has a questionnaire with an empty key"},
      {"blank question key", template_with({questionnaire("q", {question(" \u3000", "text")})}),
       "VessimarTemplate 'tpl' questionnaire 'q' has a question with an empty key"},
      {"folded duplicate key", template_with({questionnaire("q", {question("Q1", "text"), question(" q1 ", "text")})}),
       "VessimarTemplate 'tpl' questionnaire 'q' has duplicate question key ' q1 '"},
      {"one key in two questionnaires",
       template_with({questionnaire("q", {question("k", "text")}), questionnaire("r", {question("k", "text")})}),
       "valid"},
      {"non-ASCII letters are not folded",
       template_with({questionnaire("q", {question("\xc3\x89", "text"), question("\xc3\xa9", "text")})}), "valid"},
      {"types in any case and spacing",
       template_with({questionnaire("q", {question("a", " Single_Choice ", kTwo), question("b", "TEXT"),
                                          question("c", "Yes_No"), question("d", "textarea"),
                                          question("e", "MULTI_CHOICE", kTwo)})}),
       "valid"},
      {"hyphenated type", template_with({questionnaire("q", {question("a", "single-choice", kTwo)})}),
       "VessimarTemplate 'tpl' question 'a' has unsupported question_type 'single-choice'"},
      {"empty type", template_with({questionnaire("q", {question("a", "")})}),
       "VessimarTemplate 'tpl' question 'a' has unsupported question_type ''"},
      {"blank type", template_with({questionnaire("q", {question("a", " \t")})}),
       "VessimarTemplate 'tpl' question 'a' has unsupported question_type ' \t'"},
      {"number type", template_with({questionnaire("q", {question("a", "number")})}),
       "VessimarTemplate 'tpl' question 'a' has unsupported question_type 'number'"},
      {"text with an option", template_with({questionnaire("q", {question("a", "text", {{"x", "lx"}})})}),
       "VessimarTemplate 'tpl' question 'a' must not define custom options for 'text'"},
      {"textarea with options", template_with({questionnaire("q", {question("a", " TextArea", kTwo)})}),
       "VessimarTemplate 'tpl' question 'a' must not define custom options for 'textarea'"},
      {"choice without options", template_with({questionnaire("q", {question("a", "single_choice")})}),
       "VessimarTemplate 'tpl' question 'a' requires at least two options"},
      {"choice with one option", template_with({questionnaire("q", {question("a", "multi_choice", {{"x", "l"}})})}),
       "VessimarTemplate 'tpl' question 'a' requires at least two options"},
      {"blank value before blank label",
       template_with({questionnaire("q", {question("a", "single_choice", {{"x", "l"}, {" ", " "}})})}),
       "VessimarTemplate 'tpl' question 'a' has an option with an empty value"},
      {"blank label", template_with({questionnaire("q", {question("a", "single_choice", {{"yes", "l"}, {"no", ""}})})}),
       "VessimarTemplate 'tpl' question 'a' option 'no' is missing a label_i18n_key"},
      {"folded duplicate value",
       template_with({questionnaire("q", {question("a", "single_choice", {{"A", "l"}, {" a", "l"}})})}),
       "VessimarTemplate 'tpl' question 'a' has duplicate option value ' a'"},
      {"one value in two questions",
       template_with({questionnaire("q", {question("a", "single_choice", kTwo), question("b", "multi_choice", kTwo)})}),
       "valid"},
      {"only the first fault",
       template_with({questionnaire("q", {question("a", "choice")}), questionnaire("", {})}),
       "VessimarTemplate 'tpl' question 'a' has unsupported question_type 'choice'"},
  };
  // The row's name goes into the failure output, since several rows share the same expected text.
  for (const auto& c : cases) EXPECT_EQ(outcome(c.definition), c.message) << c.name;
}

}  // namespace
}  // namespace fellgrove::mediation
