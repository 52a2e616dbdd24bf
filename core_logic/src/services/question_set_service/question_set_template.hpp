#pragma once
// A question-set template: one JSON text describing one question set (its identity and texts,
// completion rule, answer element type and questions in display order, each with its input
// settings and answer options), and its reader. The reader checks shape and types only: no
// trimming, no length or uniqueness checks.
//
// Keys are camelCase, matched exactly; members are read in text order. A known key given twice
// in one object fails ("duplicate field"), unknown keys are skipped with their values, and the
// first absent required key in declared order is named. A record may also be a JSON array of
// all its values in declared order (null for an unset optional one). For an optional field null
// and an absent key both mean unset; for a required one null is a wrong type. At most 127
// arrays and objects may be open at once. Every error ends with " at line L column C".
//
// Plain values; the reader keeps no state and is safe from any thread.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace fellgrove::question_sets {

struct TemplateOptionDefinition {
  std::string id;
  std::string value;
  std::string label;

  friend bool operator==(const TemplateOptionDefinition&, const TemplateOptionDefinition&) = default;
};

struct TemplateQuestionDefinition {
  std::string id;
  std::string key;
  std::string text;
  std::string question_type;
  std::string context;
  std::string placeholder;
  std::string help_text;
  bool required = false;
  std::string input_type;
  std::string input_mode;
  std::optional<nlohmann::json> min;  // any JSON value but null, kept whole
  std::optional<nlohmann::json> max;
  std::optional<nlohmann::json> step;
  std::string min_label;
  std::string max_label;
  std::string temporal_granularity;
  std::string unit;
  std::string accept;
  std::optional<nlohmann::json> default_value;
  std::optional<bool> show_next;
  std::optional<bool> show_back;
  std::vector<TemplateOptionDefinition> options;

  friend bool operator==(const TemplateQuestionDefinition&, const TemplateQuestionDefinition&) = default;
};

struct TemplateQuestionSetDefinition {
  std::string id;
  std::string key;
  std::string title;
  std::string description;
  std::string required_completion;
  std::string submission_element_type;
  std::vector<TemplateQuestionDefinition> questions;

  friend bool operator==(const TemplateQuestionSetDefinition&, const TemplateQuestionSetDefinition&) = default;
};

// The template of one JSON text, or the text of the first error met.
std::expected<TemplateQuestionSetDefinition, std::string> read_question_set_template(std::string_view text);

}  // namespace fellgrove::question_sets
