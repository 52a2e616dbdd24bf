#pragma once
// Reading the mediation programme's YAML definition texts into their records
// (yaml_definition_records.hpp) by the engine's definition-record rules
// (yaml/yaml_record_reader.hpp): snake_case keys matched exactly, undefined keys ("kind"
// included, for an edition or a template) skipped with their values, a defined key given twice a
// duplicate, the first missing required key in declared order reported, the first failure
// ending the reading with its key path and line and column. A text that holds no document fails
// with "EOF while parsing a value". Each reader yields one complete record or the reader's
// error text, never a partial record. Pure; safe from any thread.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "services/mediation_template_service/yaml_definition_records.hpp"

namespace fellgrove::mediation {

std::expected<YamlKindProbe, std::string> read_yaml_kind_probe(std::string_view text);
std::expected<YamlEditionDef, std::string> read_yaml_edition_def(std::string_view text);
std::expected<YamlTemplateDef, std::string> read_yaml_template_def(std::string_view text);

// The position of a key text among a record's keys in declared order, or none for a key the
// record skips (whole text, case-sensitive).
std::optional<std::size_t> visit_yaml_template_def_field(std::string_view key);
std::optional<std::size_t> visit_yaml_edition_def_field(std::string_view key);
std::optional<std::size_t> visit_yaml_template_step_field(std::string_view key);
std::optional<std::size_t> visit_yaml_question_group_field(std::string_view key);
std::optional<std::size_t> visit_yaml_template_questionnaire_field(std::string_view key);
std::optional<std::size_t> visit_yaml_statement_question_field(std::string_view key);
std::optional<std::size_t> visit_yaml_questionnaire_question_field(std::string_view key);

}  // namespace fellgrove::mediation
