#pragma once
// Seeding question-set templates as elements of the Communication dimension: one
// `CommunicationQuestionSet` for the template, then for each question its
// `CommunicationQuestion` followed by one `CommunicationQuestionOption` per answer option, all
// owned by "system", with the templates' own ids and a fresh revision each. Every element is
// written again on every seed (inserted when absent, else overwritten); nothing is deleted.
//
// All elements are built before the first write; a failed write keeps the elements before it.
// Runs on the caller's thread and takes no lock of its own (the store serialises its work).

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "element/element.hpp"
#include "services/question_set_service/question_set_template.hpp"
#include "storage/storage_state.hpp"
#include "support/core_error.hpp"

namespace fellgrove::question_sets {

// The built-in demonstration template, "COMQSET-CORE-DEMO" (19 questions, 17 options).
std::string_view embedded_demo_question_set_template();

// Seeds the built-in template; a text that does not read fails Internal "Failed to parse
// question-set template JSON: " and the reader's text.
Status seed_embedded_question_sets(StorageState& store);

// Seeds one template text; one that does not read fails Internal "Failed to parse question set
// template JSON: " and the reader's text, before anything is written.
Status seed_question_set_from_json(StorageState& store, std::string_view template_json);

// The built-in template's elements, in writing order.
Result<std::vector<Element>> parse_embedded_question_set_template();

// A template's elements in writing order (the set, then each question followed by its options);
// writes nothing. Fails with the type registry's Validation errors.
Result<std::vector<Element>> build_question_set_elements(const TemplateQuestionSetDefinition& definition);

// The set element's attribute object, from its seven values in declared order.
Result<nlohmann::json> build_question_set_element(std::string_view key, std::string_view title,
                                                  std::string_view description, std::string_view required_completion,
                                                  std::vector<std::string> question_ids, nlohmann::json structure,
                                                  std::string_view submission_element_type);

}  // namespace fellgrove::question_sets
