// The mediation YAML readers: the kind probe, editions and templates with their nested records,
// the value kinds and their absent, empty and null forms, key matching, and the reader's texts.

#include "services/mediation_template_service/yaml_definition_reader.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace fellgrove::mediation {
namespace {

constexpr std::string_view kTemplate =
    "kind: VessimarTemplate\n"
    "template_key: first-meeting\n"
    "edition_key: basic\n"
    "version: 1.0\n"
    "name_i18n_key: tpl.first_meeting.name\n"
    "description_i18n_key: tpl.first_meeting.description\n"
    "order: 3\n"
    "communication_round_count: 2\n";

constexpr std::string_view kEdition =
    "kind: VessimarEdition\n"
    "edition_key: family\n"
    "version: '1'\n"
    "name_i18n_key: ed.family.name\n"
    "description_i18n_key: ed.family.description\n"
    "order: 1\n";

// Plain joining without a separator, so `base` must end in a line break for the extra text to
// start a new line.
std::string with(std::string_view base, std::string_view extra) { return std::string(base) + std::string(extra); }

// `base` without the line that starts with `key`.
std::string without(std::string_view base, std::string_view key) {
  // Copies the text line by line, each with its line break, and leaves out the matching ones.
  // Every line must end in a line break, because the scan continues just after the one it found.
  std::string out;
  std::size_t start = 0;
  while (start < base.size()) {
    const std::size_t end = base.find('\n', start);
    const std::string_view line = base.substr(start, end - start + 1);
    // The colon makes the whole key match, so "name" would not remove name_i18n_key. Only keys at
    // the very start of a line are found, so indented keys of nested records stay.
    if (!line.starts_with(std::string(key) + ":")) out += line;
    start = end + 1;
  }
  return out;
}

// A failed reading is recorded with its text and error, and then a default record is returned. The
// caller's comparisons therefore run on without touching an empty result, though code that indexes
// a list still relies on the reading having succeeded.
YamlTemplateDef template_of(const std::string& text) {
  auto read = read_yaml_template_def(text);
  EXPECT_TRUE(read.has_value()) << text << "\n" << (read ? "" : read.error());
  return read ? *read : YamlTemplateDef{};
}

// Works as template_of does, for edition texts.
YamlEditionDef edition_of(const std::string& text) {
  auto read = read_yaml_edition_def(text);
  EXPECT_TRUE(read.has_value()) << text << "\n" << (read ? "" : read.error());
  return read ? *read : YamlEditionDef{};
}

// Takes the reader as an argument so that one helper serves all three. An unexpected success is
// reported, and also yields "<read>", which differs from the error texts in the tables.
template <class Read>
std::string error_of(Read read, const std::string& text) {
  auto result = read(text);
  EXPECT_FALSE(result.has_value()) << text;
  return result ? std::string("<read>") : result.error();
}

std::string template_error(const std::string& text) { return error_of(read_yaml_template_def, text); }
std::string edition_error(const std::string& text) { return error_of(read_yaml_edition_def, text); }
std::string probe_error(const std::string& text) { return error_of(read_yaml_kind_probe, text); }

// `text` is usually a whole YAML text, but the table for order stores only the value to be written
// after the key.
struct ErrorCase {
  std::string text;
  std::string error;
};

// Covers the common path: required keys, two lists, and an undefined key whose nested value has to
// be skipped as a whole.
TEST(YamlTemplateDef, TheWorkedExampleReadsWithItsOptionalsAbsent) {
  // "notes" is no key of a template. Its value mixes block and flow collections, so the reader has
  // to pass over all levels of it without an error.
  const YamlTemplateDef d = template_of(with(kTemplate,
                                             "tags: [intro, short]\n"
                                             "suggested_steps:\n"
                                             "  - kind: talk\n"
                                             "    round: 1\n"
                                             "    title_i18n_key: step.talk\n"
                                             "notes:\n"
                                             "  deep: {a: [1, 2, {b: c}]}\n"));
  EXPECT_EQ(d.template_key, "first-meeting");
  EXPECT_EQ(d.edition_key, "basic");
  // The unquoted 1.0 is kept as written. Reading it as a number first could lose the ".0".
  EXPECT_EQ(d.version, "1.0");
  EXPECT_EQ(d.name_i18n_key, "tpl.first_meeting.name");
  EXPECT_EQ(d.description_i18n_key, "tpl.first_meeting.description");
  EXPECT_EQ(d.order, 3u);
  EXPECT_EQ(d.communication_round_count, 2u);
  EXPECT_EQ(d.tags, (std::vector<std::string>{"intro", "short"}));
  ASSERT_EQ(d.suggested_steps.size(), 1u);
  EXPECT_EQ(d.suggested_steps[0], (YamlTemplateStep{"talk", 1, "step.talk", std::nullopt}));
  // Absent optional texts are empty optionals, not empty strings. Lists have no such state and are
  // simply empty.
  EXPECT_FALSE(d.path_name_i18n_key || d.path_name || d.creator_choice_i18n_key || d.creator_choice || d.outcome_type);
  EXPECT_TRUE(d.default_roles.empty() && d.questionnaires.empty() && d.question_groups.empty() && d.questions.empty());

  // A missing key has no place of its own, so the error points to where the mapping starts, here
  // the first line.
  EXPECT_EQ(template_error(without(kTemplate, "communication_round_count")),
            "missing field `communication_round_count` at line 1 column 1");
  EXPECT_EQ(template_error(with(kTemplate, "order: 3\n")), "duplicate field `order` at line 9 column 1");
}

// A fault met while going through the document ends the reading before the missing keys are looked
// for. Only when the mapping has been read to its end does the declared order decide which missing
// key is named.
TEST(YamlTemplateDef, ReportsTheFirstFaultInDocumentThenDeclaredOrder) {
  const ErrorCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 1"},
      {"# nothing but a comment\n", "EOF while parsing a value at line 2 column 1"},
      {"---\n", "missing field `template_key` at line 2 column 1"},
      {"~\n", "invalid type: the plain scalar `~`, expected struct YamlTemplateDef at line 1 column 1"},
      {"null\n", "invalid type: the plain scalar `null`, expected struct YamlTemplateDef at line 1 column 1"},
      {"''\n", "invalid type: the quoted scalar \"\", expected struct YamlTemplateDef at line 1 column 1"},
      {"[a, b, c, d, e, 1, f, g, h, i, j, 2, [], [], [], [], [], []]\n",
       "invalid type: a sequence, expected struct YamlTemplateDef at line 1 column 1"},
      {without(without(kTemplate, "edition_key"), "order"), "missing field `edition_key` at line 1 column 1"},
      {without(kTemplate, "template_key") + "Template_Key: x\n", "missing field `template_key` at line 1 column 1"},
      {without(without(kTemplate, "template_key"), "order") + "order: -1\n",
       "order: invalid type: the plain scalar `-1`, expected u32 at line 7 column 8"},
      {with(kTemplate, "questions: []\nquestions: []\n"), "duplicate field `questions` at line 10 column 1"},
      {with(kTemplate, "tags: ~\n"), "tags: invalid type: the plain scalar `~`, expected a sequence at line 9 column 7"},
      {with(kTemplate, "tags: [[a]]\n"), "tags[0]: invalid type: a sequence, expected a string at line 9 column 8"},
      {with(kTemplate, "default_roles: {a: b}\n"),
       "default_roles: invalid type: a mapping, expected a sequence at line 9 column 16"},
      {"kind: [1]\nkind: {a: 1}\n" + std::string(kTemplate.substr(kTemplate.find('\n') + 1)) + "{a: 1}: x\n",
       "invalid type: a mapping, expected field identifier at line 10 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(template_error(c.text), c.error) << c.text;
}

// The accepted values include both ends of the range, a hexadecimal form and a leading plus sign.
TEST(YamlTemplateDef, OrderTakesOnlyUnquotedUnsigned32BitIntegers) {
  // 0x1F is 1 * 16 + 15 = 31. 4294967295 is 2^32 - 1, the largest value the field can hold.
  for (const auto& [written, value] : std::initializer_list<std::pair<std::string, std::uint32_t>>{
           {"0", 0}, {"4294967295", 4294967295u}, {"0x1F", 31}, {"+5", 5}}) {
    EXPECT_EQ(template_of(without(kTemplate, "order") + "order: " + written + "\n").order, value) << written;
  }
  const ErrorCase cases[] = {
      {"4294967296", "order: invalid value: integer `4294967296`, expected u32 at line 8 column 8"},
      {"-1", "order: invalid type: the plain scalar `-1`, expected u32 at line 8 column 8"},
      {"1.5", "order: invalid type: the plain scalar `1.5`, expected u32 at line 8 column 8"},
      {"three", "order: invalid type: the plain scalar `three`, expected u32 at line 8 column 8"},
      {"'3'", "order: invalid type: the quoted scalar \"3\", expected u32 at line 8 column 8"},
      {"~", "order: invalid type: the plain scalar `~`, expected u32 at line 8 column 8"},
  };
  // `c.text` is only the value here, so the full text is put together around it.
  for (const auto& c : cases) EXPECT_EQ(template_error(without(kTemplate, "order") + "order: " + c.text + "\n"), c.error);
}

// Contrasts required texts, where each scalar is taken literally, with optional ones, where an
// unquoted null form means absent.
TEST(YamlTemplateDef, TextsAreTakenAsWrittenAndOptionalTextsHaveNullForms) {
  EXPECT_EQ(template_of(without(kTemplate, "version") + "version: 2\n").version, "2");
  EXPECT_EQ(template_of(without(kTemplate, "version") + "version: 2.0\n").version, "2.0");
  // 1.10 must not become 1.1, which would be a different version text.
  EXPECT_EQ(template_of(without(kTemplate, "version") + "version: 1.10\n").version, "1.10");
  EXPECT_EQ(template_of(without(kTemplate, "version") + "version: ' 3 '\n").version, " 3 ");
  // For a required text the null forms have no special meaning: ~ is the one-character text "~",
  // and a key with nothing after it gives the empty text.
  EXPECT_EQ(template_of(without(kTemplate, "template_key") + "template_key: ~\n").template_key, "~");
  EXPECT_EQ(template_of(without(kTemplate, "template_key") + "template_key:\n").template_key, "");
  EXPECT_EQ(template_of(without(kTemplate, "edition_key") + "edition_key: 2024\n").edition_key, "2024");
  EXPECT_EQ(template_of(without(kTemplate, "name_i18n_key") + "name_i18n_key: null\n").name_i18n_key, "null");

  // The last entry adds nothing, so a missing key is shown to give the same result as the four
  // written null forms.
  for (const char* absent : {"path_name: ~\n", "path_name: null\n", "path_name: NULL\n", "path_name:\n", ""}) {
    EXPECT_FALSE(template_of(with(kTemplate, absent)).path_name.has_value()) << absent;
  }
  // Quotes turn off the null meaning: 'null' is a four-letter text, and '' is a present but empty
  // one.
  EXPECT_EQ(template_of(with(kTemplate, "path_name: 'null'\n")).path_name, "null");
  EXPECT_EQ(template_of(with(kTemplate, "path_name: ''\n")).path_name, "");
  // A literal block keeps its inner line break and one at the end, so the value ends in "\n".
  EXPECT_EQ(template_of(with(kTemplate, "outcome_type: |\n  two\n  lines\n")).outcome_type, "two\nlines\n");
}

// Entries are neither converted, sorted nor made unique. A list key with nothing after it counts
// as an empty list, although a written ~ is refused.
TEST(YamlTemplateDef, ListsKeepTheirEntriesAsWritten) {
  EXPECT_TRUE(template_of(with(kTemplate, "tags:\n")).tags.empty());
  EXPECT_TRUE(template_of(with(kTemplate, "tags: []\n")).tags.empty());
  // The number and the boolean stay texts, since the entries of this list are strings.
  EXPECT_EQ(template_of(with(kTemplate, "tags: [12, true]\n")).tags, (std::vector<std::string>{"12", "true"}));
  // The repeated entry survives. Removing duplicates is not part of the reading.
  EXPECT_EQ(template_of(with(kTemplate, "default_roles: [party, party]\n")).default_roles,
            (std::vector<std::string>{"party", "party"}));
  // Anchors and aliases read as the anchored node would.
  const YamlTemplateDef aliased = template_of(with(kTemplate, "tags: &t [a, b]\ndefault_roles: *t\n"));
  EXPECT_EQ(aliased.default_roles, aliased.tags);
  // CR LF line ends read as LF does.
  std::string crlf;
  // Rewrites each line break as the two-character form and copies every other character unchanged.
  for (char c : kTemplate) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // Compares whole records, which would also show a carriage return left at the end of a value.
  EXPECT_EQ(template_of(crlf), template_of(std::string(kTemplate)));
}

// Uses an edition text, whose other keys the probe has to skip.
TEST(YamlKindProbe, ReadsOnlyTheKind) {
  // "extra" appears twice without an error, because only keys the record defines are checked for
  // duplicates.
  auto probe = read_yaml_kind_probe(std::string(kEdition) + "extra: {deep: [1, 2]}\nextra: again\n");
  ASSERT_TRUE(probe.has_value());
  EXPECT_EQ(probe->kind, "VessimarEdition");
  // The result is used without a check, so this line needs the reading to succeed. The number is
  // kept as the text "5".
  EXPECT_EQ(read_yaml_kind_probe("kind: 5\n")->kind, "5");
  const ErrorCase cases[] = {
      {"", "EOF while parsing a value at line 1 column 1"},
      {"# only comments\n# here\n", "EOF while parsing a value at line 3 column 1"},
      {"---\n", "missing field `kind` at line 2 column 1"},
      {"Kind: VessimarEdition\n", "missing field `kind` at line 1 column 1"},
      {"~\n", "invalid type: the plain scalar `~`, expected struct YamlKindProbe at line 1 column 1"},
      {"- kind: VessimarEdition\n", "invalid type: a sequence, expected struct YamlKindProbe at line 1 column 1"},
      {"VessimarEdition\n",
       "invalid type: the plain scalar `VessimarEdition`, expected struct YamlKindProbe at line 1 column 1"},
      {"kind: a\nkind: a\n", "duplicate field `kind` at line 2 column 1"},
      {"kind: VessimarEdition\nother: [a\n",
       "flow sequence without a closing bracket at line 3 column 1"},
      {"kind: a\n---\nkind: a\n", "expected a single document in the stream at line 2 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(probe_error(c.text), c.error) << c.text;
}

// The base text carries "kind", so each successful reading here also shows that this key is
// skipped.
TEST(YamlEditionDef, ReadsItsSixKeysAndSkipsTheKind) {
  const YamlEditionDef e = edition_of(with(kEdition, "icon: users\n"));
  // The expected record is filled by position in the order of the fields. The version written as
  // '1' arrives without its quotes.
  EXPECT_EQ(e, (YamlEditionDef{"family", "1", "ed.family.name", "ed.family.description", 1, "users"}));
  // The empty entry leaves the key out altogether, and the other three are the ways to write it as
  // null.
  for (const char* absent : {"", "icon:\n", "icon: ~\n", "icon: null\n"}) {
    EXPECT_FALSE(edition_of(with(kEdition, absent)).icon.has_value()) << absent;
  }
  // An empty quoted icon is present, so it must compare equal to an empty text and not to an
  // absent value.
  EXPECT_EQ(edition_of(with(kEdition, "icon: ''\n")).icon, "");
  EXPECT_EQ(edition_of(with(kEdition, "icon: 'null'\n")).icon, "null");
  EXPECT_EQ(edition_of(without(kEdition, "order") + "order: 4294967295\n").order, 4294967295u);

  const ErrorCase cases[] = {
      {"kind: VessimarEdition\n", "missing field `edition_key` at line 1 column 1"},
      {without(without(kEdition, "version"), "order"), "missing field `version` at line 1 column 1"},
      {without(kEdition, "order"), "missing field `order` at line 1 column 1"},
      {without(kEdition, "order") + "order: 4294967296\n",
       "order: invalid value: integer `4294967296`, expected u32 at line 6 column 8"},
      {without(kEdition, "order") + "order: -1\n",
       "order: invalid type: the plain scalar `-1`, expected u32 at line 6 column 8"},
      {"- a\n", "invalid type: a sequence, expected struct YamlEditionDef at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(edition_error(c.text), c.error) << c.text;
}

// Nested entries may be written in block or flow style, but each must be a mapping. Listing the
// values in field order is refused.
TEST(YamlNestedRecords, StepsGroupsAndQuestionnairesReadAsMappingsOnly) {
  // The first group leaves out questions and the second gives an empty list, and both must lead to
  // the same result. The questionnaire leaves the values of title_i18n_key and questions empty.
  const YamlTemplateDef d = template_of(with(kTemplate,
                                             "suggested_steps:\n"
                                             "  - {kind: talk, round: 1, title_i18n_key: t, extra: [1, {a: b}]}\n"
                                             "question_groups:\n"
                                             "  - {key: g, title_i18n_key: gt, order: 2}\n"
                                             "  - {key: h, title_i18n_key: ht, order: 3, questions: []}\n"
                                             "questionnaires:\n"
                                             "  - key: q\n"
                                             "    title_i18n_key:\n"
                                             "    order: 1\n"
                                             "    questions:\n"));
  EXPECT_FALSE(d.suggested_steps[0].description_i18n_key.has_value());
  EXPECT_TRUE(d.question_groups[0].questions.empty() && d.question_groups[1].questions.empty());
  // The empty title becomes an empty text, the empty questions an empty list, and the absent
  // wizard_mode false. Emptiness thus takes the form of the field's own type.
  EXPECT_EQ(d.questionnaires[0], (YamlTemplateQuestionnaire{"q", "", 1, false, {}}));

  const std::string steps = with(kTemplate, "suggested_steps:\n");
  // An entry with nothing after its dash behaves as a mapping without keys and is reported just
  // after the dash, in column 4, while written entries start in column 5. Errors begin with the
  // path, such as question_groups[0].questions, with indexes counted from 0. A repeated "x" is
  // accepted because steps do not define it. An explicit ~ is refused for the list and for the
  // boolean.
  const ErrorCase cases[] = {
      {steps + "  -\n", "suggested_steps[0]: missing field `kind` at line 10 column 4"},
      {steps + "  - {Kind: talk, round: 1, title_i18n_key: t}\n",
       "suggested_steps[0]: missing field `kind` at line 10 column 5"},
      {steps + "  - {kind: a, kind: a, round: 1, title_i18n_key: t}\n",
       "suggested_steps[0]: duplicate field `kind` at line 10 column 15"},
      {steps + "  - {kind: a, x: 1, x: 2, round: 1, title_i18n_key: t}\n", "<read>"},
      {steps + "  - [talk, 1, t]\n",
       "suggested_steps[0]: invalid type: a sequence, expected struct YamlTemplateStep at line 10 column 5"},
      {with(kTemplate, "question_groups:\n  - {key: g, title_i18n_key: t, order: 1, questions: {}}\n"),
       "question_groups[0].questions: invalid type: a mapping, expected a sequence at line 10 column 54"},
      {with(kTemplate, "question_groups:\n  - {key: g, title_i18n_key: t, order: 1, questions: ~}\n"),
       "question_groups[0].questions: invalid type: the plain scalar `~`, expected a sequence at line 10 column 54"},
      {with(kTemplate, "questionnaires:\n  - {key: q, title_i18n_key: t, order: 1, wizard_mode: ~}\n"),
       "questionnaires[0].wizard_mode: invalid type: the plain scalar `~`, expected a boolean at line 10 column 56"},
      {with(kTemplate, "questionnaires:\n  - {key: q, title_i18n_key: t, order: 1, wizard_mode: yes}\n"),
       "questionnaires[0].wizard_mode: invalid type: the plain scalar `yes`, expected a boolean at line 10 column 56"},
      {with(kTemplate, "questionnaires:\n  - [q, t, 1, false, []]\n"),
       "questionnaires[0]: invalid type: a sequence, expected struct YamlTemplateQuestionnaire at line 10 column 5"},
  };
  // Reads directly and not through template_error, which would record a failure for the row that
  // is expected to read.
  for (const auto& c : cases) {
    auto read = read_yaml_template_def(c.text);
    EXPECT_EQ(read ? std::string("<read>") : read.error(), c.error) << c.text;
  }
  // The capitalised True is accepted as a boolean, in contrast to "yes" in the table above.
  EXPECT_TRUE(template_of(with(kTemplate, "questionnaires:\n  - {key: q, title_i18n_key: t, order: 1, wizard_mode: True}\n"))
                  .questionnaires[0]
                  .wizard_mode);
}

// Each kind of question is given keys that belong to the other kind, which have to be skipped
// without being checked.
TEST(YamlQuestionRecords, ReadTheirKeysAndSkipTheOtherRecordsKeys) {
  // The statement question's options entry lacks label_i18n_key. That would be an error in a
  // questionnaire question, but here the whole value is skipped. The second entries of both lists
  // use the shortest forms, with empty values just before a comma or a closing brace.
  const YamlTemplateDef d = template_of(with(kTemplate,
                                             "questionnaires:\n"
                                             "  - key: q\n"
                                             "    title_i18n_key: t\n"
                                             "    order: 1\n"
                                             "    questions:\n"
                                             "      - key: a\n"
                                             "        text_i18n_key: ta\n"
                                             "        question_type: ' Single_Choice '\n"
                                             "        required: True\n"
                                             "        parent_key: p\n"
                                             "        sequence: 4\n"
                                             "        options:\n"
                                             "          - {value: x, label_i18n_key: lx, note: dropped}\n"
                                             "        agreement_pair: {label_i18n_key: ag, description: dropped}\n"
                                             "      - {key: 12, text_i18n_key: true, question_type: text, "
                                             "required: false, options: }\n"
                                             "questions:\n"
                                             "  - key: s\n"
                                             "    text_i18n_key: ts\n"
                                             "    required: false\n"
                                             "    sequence: 0x10\n"
                                             "    question_type: text\n"
                                             "    options: [{value: v}]\n"
                                             "    agreement_pair: ~\n"
                                             "  - {key: , text_i18n_key: u, required: FALSE, sequence: ~, "
                                             "agreement_pair: }\n"));
  const auto& choice = d.questionnaires[0].questions[0];
  // The spaces and capitals are kept. Trimming and folding happen in the validation, whose
  // messages can then quote the type as it was given.
  EXPECT_EQ(choice.question_type, " Single_Choice ");
  EXPECT_TRUE(choice.required);
  // The undefined "note" has been dropped, and the option equals one written without it.
  EXPECT_EQ(choice.options, (std::vector<YamlTemplateOption>{{"x", "lx"}}));
  EXPECT_EQ(choice.agreement_pair, (YamlAgreementPair{"ag"}));
  const auto& plain = d.questionnaires[0].questions[1];
  // The unquoted number and boolean are taken as texts, because these two fields are strings.
  EXPECT_EQ(plain.key, "12");
  EXPECT_EQ(plain.text_i18n_key, "true");
  // "options: }" has an empty value, which counts as an empty list.
  EXPECT_TRUE(plain.options.empty());
  // 0x10 is read as 16. The written ~ for agreement_pair makes the optional record absent, where
  // the same ~ for a list would be an error.
  EXPECT_EQ(d.questions[0], (YamlStatementQuestion{"s", "ts", std::nullopt, false, std::nullopt, 16, std::nullopt}));
  // The empty key is an empty text, not a missing field, and the upper-case FALSE is accepted. For
  // the optional sequence and pair, ~ and an empty value both mean absent.
  EXPECT_EQ(d.questions[1], (YamlStatementQuestion{"", "u", std::nullopt, false, std::nullopt, std::nullopt, std::nullopt}));
}

// Checks that the path in an error names each level of nesting and that the position points to the
// nested value itself.
TEST(YamlQuestionRecords, ReportTheirFaults) {
  const std::string questionnaire = with(kTemplate,
                                         "questionnaires:\n"
                                         "  - key: q\n"
                                         "    title_i18n_key: t\n"
                                         "    order: 1\n"
                                         "    questions:\n");
  // Leaves the mapping open so that each row can add one more field and close it. The field's key
  // starts in column 74, which puts the value of options in column 83 and that of agreement_pair,
  // whose key is 7 characters longer, in column 90.
  const std::string question = questionnaire + "      - {key: a, text_i18n_key: ta, question_type: text, required: true, ";
  const std::string statement = with(kTemplate, "questions:\n  - {key: s, text_i18n_key: ts, ");
  // A null within the options list is an entry of the wrong type, not an absent option. An
  // agreement_pair of {} is present and so must have its label, unlike a null one. The row with
  // only sequence added shows that a valid optional key does not make up for the missing required
  // one.
  const ErrorCase cases[] = {
      {question + "options: ~}\n",
       "questionnaires[0].questions[0].options: invalid type: the plain scalar `~`, expected a sequence at line 14 "
       "column 83"},
      {question + "options: [~]}\n",
       "questionnaires[0].questions[0].options[0]: invalid type: the plain scalar `~`, expected struct "
       "YamlTemplateOption at line 14 column 84"},
      {question + "options: [{value: x}]}\n",
       "questionnaires[0].questions[0].options[0]: missing field `label_i18n_key` at line 14 column 84"},
      {questionnaire + "      -\n", "questionnaires[0].questions[0]: missing field `key` at line 14 column 8"},
      {questionnaire + "      - {key: a, text_i18n_key: ta, question_type: text}\n",
       "questionnaires[0].questions[0]: missing field `required` at line 14 column 9"},
      {questionnaire + "      - {key: a, text_i18n_key: ta, required: true}\n",
       "questionnaires[0].questions[0]: missing field `question_type` at line 14 column 9"},
      {question + "agreement_pair: {}}\n",
       "questionnaires[0].questions[0].agreement_pair: missing field `label_i18n_key` at line 14 column 90"},
      {question + "agreement_pair: [a]}\n",
       "questionnaires[0].questions[0].agreement_pair: invalid type: a sequence, expected struct YamlAgreementPair at "
       "line 14 column 90"},
      {statement + "required: yes}\n",
       "questions[0].required: invalid type: the plain scalar `yes`, expected a boolean at line 10 column 43"},
      {statement + "required: 'true'}\n",
       "questions[0].required: invalid type: the quoted scalar \"true\", expected a boolean at line 10 column 43"},
      {statement + "sequence: 1}\n", "questions[0]: missing field `required` at line 10 column 5"},
      {statement + "required: true, sequence: '3'}\n",
       "questions[0].sequence: invalid type: the quoted scalar \"3\", expected u32 at line 10 column 59"},
      {statement + "required: true, sequence: 4294967296}\n",
       "questions[0].sequence: invalid value: integer `4294967296`, expected u32 at line 10 column 59"},
      {with(kTemplate, "question_groups:\n  - {key: g, title_i18n_key: t, order: 1, questions: [{key: s}]}\n"),
       "question_groups[0].questions[0]: missing field `text_i18n_key` at line 10 column 55"},
  };
  for (const auto& c : cases) EXPECT_EQ(template_error(c.text), c.error) << c.text;
}

// Compares the full key list of each record with its visitor. A row that is moved or renamed in a
// table fails here, as does one inserted before the end.
TEST(YamlFieldVisitors, EveryKeyStandsAtItsDeclaredPosition) {
  using Visit = std::optional<std::size_t> (*)(std::string_view);
  struct Case {
    Visit visit;
    // The index within this vector is the expected position, so the order of the entries is part
    // of the test.
    std::vector<std::string_view> keys;  // in declared order
  };
  // The two question records share their first three keys and differ after that: position 3 is
  // required in a statement question but question_type in a questionnaire question.
  const Case cases[] = {
      {visit_yaml_edition_def_field,
       {"edition_key", "version", "name_i18n_key", "description_i18n_key", "order", "icon"}},
      {visit_yaml_template_def_field,
       {"template_key", "edition_key", "version", "name_i18n_key", "description_i18n_key", "order",
        "path_name_i18n_key", "path_name", "creator_choice_i18n_key", "creator_choice", "outcome_type",
        "communication_round_count", "default_roles", "tags", "suggested_steps", "questionnaires", "question_groups",
        "questions"}},
      {visit_yaml_template_step_field, {"kind", "round", "title_i18n_key", "description_i18n_key"}},
      {visit_yaml_question_group_field, {"key", "title_i18n_key", "description_i18n_key", "order", "questions"}},
      {visit_yaml_template_questionnaire_field, {"key", "title_i18n_key", "order", "wizard_mode", "questions"}},
      {visit_yaml_statement_question_field,
       {"key", "text_i18n_key", "help_i18n_key", "required", "parent_key", "sequence", "agreement_pair"}},
      {visit_yaml_questionnaire_question_field,
       {"key", "text_i18n_key", "help_i18n_key", "question_type", "required", "options", "agreement_pair"}},
  };
  for (const Case& c : cases) {
    // The visitor's optional is compared with the plain index, so a result of none also counts as
    // a mismatch.
    for (std::size_t i = 0; i < c.keys.size(); ++i) EXPECT_EQ(c.visit(c.keys[i]), i) << c.keys[i];
  }
}

// Adds what the lists above cannot show: the keys for which a visitor has to return nothing.
TEST(YamlFieldVisitors, GiveEachKeysDeclaredPositionOrNothing) {
  EXPECT_EQ(visit_yaml_template_def_field("template_key"), 0u);
  EXPECT_EQ(visit_yaml_template_def_field("questions"), 17u);
  // No position for "kind" means that the template reader skips it. The step's visitor, by
  // contrast, has it at position 0.
  EXPECT_EQ(visit_yaml_template_def_field("kind"), std::nullopt);
  // Letters are compared exactly, without the folding that the template validation applies to
  // question keys.
  EXPECT_EQ(visit_yaml_template_def_field("Template_Key"), std::nullopt);
  EXPECT_EQ(visit_yaml_edition_def_field("icon"), 5u);
  EXPECT_EQ(visit_yaml_template_step_field("description_i18n_key"), 3u);
  EXPECT_EQ(visit_yaml_question_group_field("questions"), 4u);
  EXPECT_EQ(visit_yaml_template_questionnaire_field("wizard_mode"), 3u);
  EXPECT_EQ(visit_yaml_statement_question_field("agreement_pair"), 6u);
  // The keys specific to one kind of question are unknown to the other, here and for sequence
  // below.
  EXPECT_EQ(visit_yaml_statement_question_field("options"), std::nullopt);
  EXPECT_EQ(visit_yaml_questionnaire_question_field("options"), 5u);
  EXPECT_EQ(visit_yaml_questionnaire_question_field("sequence"), std::nullopt);
  // A trailing space makes it a different key, as nothing is trimmed before the lookup.
  EXPECT_EQ(visit_yaml_questionnaire_question_field("key "), std::nullopt);
}

}  // namespace
}  // namespace fellgrove::mediation
