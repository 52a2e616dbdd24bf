/*
 * Turns a question-set template into a flat list of elements and writes that list to the store.
 * Text passes through the template reader into a definition, the definition into elements with
 * wrapped attributes, and only a complete list reaches the write loop. The built-in template and a
 * caller's text share this path and differ only in their source and the prefix of a read error.
 * List order is writing order, so a set comes before its questions and a question before its
 * options.
 */
#include "services/question_set_service/question_set_seeding.hpp"

#include <span>
#include <string>
#include <utility>

#include "element/attribute_envelope.hpp"
#include "element/element_revision.hpp"
#include "element/element_type_registry.hpp"
#include "storage/element_store_access.hpp"
#include "support/embedded_file.hpp"
#include "support/json_text.hpp"

namespace fellgrove::embedded {
std::span<const EmbeddedFile> question_set_templates();
}  // namespace fellgrove::embedded

namespace fellgrove::question_sets {

namespace {

constexpr std::string_view kSetType = "CommunicationQuestionSet";
constexpr std::string_view kQuestionType = "CommunicationQuestion";
constexpr std::string_view kOptionType = "CommunicationQuestionOption";
// Serves both as the owner of each seeded element and as the creator value among a question's
// attributes.
constexpr std::string_view kSystemOwner = "system";
constexpr std::string_view kDemoTemplateFile = "core-demo.json";

// One seeded element: attributes wrapped in the type's envelope, topic, owner, metadata and a
// new revision.
Result<Element> seeded_element(std::string id, std::string_view type, nlohmann::json attributes,
                               std::string topic, const nlohmann::json& meta_data) {
  // The revision is drawn first, so a failure here returns before any element is assembled.
  auto revision = new_revision();
  if (!revision) return fail(std::move(revision.error()));
  Element element = new_element_of_type(std::move(id), type, std::nullopt, std::move(attributes));
  element.element_topic = std::move(topic);
  element.element_owner_id = std::string(kSystemOwner);
  element.element_revision = std::move(*revision);
  element.element_meta_data = json::canonical_json(meta_data);
  return element;
}

// An optional JSON value as written into a question's attributes: itself, else `absent`.
nlohmann::json value_or(const std::optional<nlohmann::json>& value, nlohmann::json absent) {
  // The fallback differs by field: a missing minimum, maximum or step is stored as an empty
  // string, a missing default value as null. A value that is present keeps its JSON type, so the
  // number 5 and the text "5" stay different.
  return value ? *value : std::move(absent);
}

nlohmann::json structure_node(std::string_view id, std::string_view type, std::string_view label,
                              std::string quantity) {
  // The quantity is text, not a number: a set with 19 questions carries "19".
  return {{"id", id}, {"type", type}, {"ce", "nn"}, {"label", label}, {"quantity", std::move(quantity)}};
}

Result<Element> question_element(const TemplateQuestionSetDefinition& set, const TemplateQuestionDefinition& question,
                                 std::int64_t order) {
  // The values are matched to the type's attributes by position, not by name. Inserting, dropping
  // or swapping one here shifts values onto the wrong attributes, so this list must change
  // together with the type's declaration. Whether the question has options is derived from the
  // option list, and the two navigation flags count as true when the template leaves them out.
  auto attributes = attributes_from_values(
      kQuestionType,
      {set.id, question.key, question.text, question.context, question.placeholder, question.help_text,
       question.question_type, question.input_type, question.input_mode, value_or(question.min, ""),
       value_or(question.max, ""), value_or(question.step, ""), question.min_label, question.max_label,
       question.temporal_granularity, question.unit, question.accept, value_or(question.default_value, nullptr),
       order, kSystemOwner, question.required, !question.options.empty(), question.show_next.value_or(true),
       question.show_back.value_or(true)});
  if (!attributes) return fail(std::move(attributes.error()));
  return seeded_element(question.id, kQuestionType, std::move(*attributes), question.key,
                        {{"ParentQuestionSetID", set.id}, {"QuestionOrder", order}});
}

Result<Element> option_element(const TemplateQuestionDefinition& question, const TemplateOptionDefinition& option,
                               std::int64_t order) {
  auto attributes = attributes_from_values(kOptionType, {question.id, option.label, option.value, order});
  if (!attributes) return fail(std::move(attributes.error()));
  // The topic is the option's stored value, not the label shown for it.
  return seeded_element(option.id, kOptionType, std::move(*attributes), option.value,
                        {{"OptionOrder", order}, {"ParentQuestionID", question.id}});
}

// Each element inserted when absent and else overwritten, in order; the first failure ends it.
Status write_elements(StorageState& store, const std::vector<Element>& elements) {
  for (const Element& element : elements) {
    // Two elements of one type with the same id are not refused: the later one in the list
    // overwrites the earlier.
    if (auto written = upsert_element(store, element); !written) return written;
  }
  return {};
}

Result<std::vector<Element>> elements_of_text(std::string_view text, std::string_view failure) {
  auto definition = read_question_set_template(text);
  // Only reader errors get the prefix and become internal errors; errors from building the
  // elements pass through unchanged.
  if (!definition) return fail(CoreError::internal(std::string(failure) + definition.error()));
  return build_question_set_elements(*definition);
}

}  // namespace

std::string_view embedded_demo_question_set_template() {
  for (const EmbeddedFile& file : embedded::question_set_templates()) {
    // The path must match exactly; with no match the caller receives an empty view.
    if (file.path == kDemoTemplateFile) return file.bytes;
  }
  return {};
}

Result<nlohmann::json> build_question_set_element(std::string_view key, std::string_view title,
                                                  std::string_view description, std::string_view required_completion,
                                                  std::vector<std::string> question_ids, nlohmann::json structure,
                                                  std::string_view submission_element_type) {
  return attributes_from_values(kSetType, {key, title, description, required_completion, std::move(question_ids),
                                           std::move(structure), submission_element_type});
}

Result<std::vector<Element>> build_question_set_elements(const TemplateQuestionSetDefinition& definition) {
  std::vector<std::string> question_ids;
  nlohmann::json structure = nlohmann::json::object();
  structure["[1]"] = structure_node(definition.id, kSetType, definition.title,
                                    std::to_string(definition.questions.size()));
  // This first pass only gathers ids and structure nodes, because the set element holds both and
  // must come first in the list. Counting starts at 1, so questions[0] gets the key "[1.1]".
  for (std::size_t n = 1; n <= definition.questions.size(); ++n) {
    const TemplateQuestionDefinition& question = definition.questions[n - 1];
    question_ids.push_back(question.id);
    // Options get no node of their own, and the quantity stays "0" even for a question that has
    // some.
    structure["[1." + std::to_string(n) + "]"] = structure_node(question.id, kQuestionType, question.text, "0");
  }

  std::vector<Element> elements;
  auto set_attributes = build_question_set_element(definition.key, definition.title, definition.description,
                                                   definition.required_completion, std::move(question_ids),
                                                   std::move(structure), definition.submission_element_type);
  if (!set_attributes) return fail(std::move(set_attributes.error()));
  auto set = seeded_element(definition.id, kSetType, std::move(*set_attributes), definition.key,
                            {{"QuestionSetKind", "system-template"}});
  if (!set) return fail(std::move(set.error()));
  elements.push_back(std::move(*set));

  // The second pass appends the questions and options behind the set. A first question with two
  // options and a second with none give five elements: set, question, option, option, question.
  for (std::size_t n = 1; n <= definition.questions.size(); ++n) {
    const TemplateQuestionDefinition& question = definition.questions[n - 1];
    auto element = question_element(definition, question, static_cast<std::int64_t>(n));
    if (!element) return fail(std::move(element.error()));
    elements.push_back(std::move(*element));
    // Option order restarts at 1 for each question.
    for (std::size_t m = 1; m <= question.options.size(); ++m) {
      auto option = option_element(question, question.options[m - 1], static_cast<std::int64_t>(m));
      // Returning here drops the elements built so far, so a caller never receives a partial list.
      if (!option) return fail(std::move(option.error()));
      elements.push_back(std::move(*option));
    }
  }
  return elements;
}

Result<std::vector<Element>> parse_embedded_question_set_template() {
  return elements_of_text(embedded_demo_question_set_template(), "Failed to parse question-set template JSON: ");
}

Status seed_embedded_question_sets(StorageState& store) {
  auto elements = parse_embedded_question_set_template();
  if (!elements) return fail(std::move(elements.error()));
  // The list is complete at this point, so only a store failure can still leave part of a template
  // written.
  return write_elements(store, *elements);
}

Status seed_question_set_from_json(StorageState& store, std::string_view template_json) {
  auto elements = elements_of_text(template_json, "Failed to parse question set template JSON: ");
  if (!elements) return fail(std::move(elements.error()));
  return write_elements(store, *elements);
}

}  // namespace fellgrove::question_sets
