// The stored edition and template data: the blob text, the decoders (envelope or bare record,
// object or array forms, the faults), and the nested stored records.

#include "services/mediation_template_service/stored_data.hpp"

#include <string>

#include <gtest/gtest.h>

#include "element/attribute_envelope.hpp"
#include "services/mediation_template_service/tests/record_reading.hpp"
#include "support/json_text.hpp"

namespace fellgrove::mediation {
namespace {

using nlohmann::json;

// The element type is fixed, even for the edition tests: the decoders read only the blob, so it
// has no effect on them.
Element with_blob(std::string_view text) {
  Element element;
  element.element_id = "e";
  element.element_type = "VessimarTemplate";
  element.element_data_blob = Bytes(text.begin(), text.end());
  return element;
}

using testing::expect_errors;

// A template with at least one entry in every list and optional fields both set and unset. The
// values are chosen to show up any normalising on the way through storage: the largest u32 as
// order, an empty path_name that must not turn into none, the role "party" twice, and a question
// type with outer spaces and capitals. Tests compare against its exact contents, so a change here
// has to be carried into their expected text.
StoredVessimarTemplateData full_template() {
  StoredVessimarTemplateData t;
  t.template_key = "first-meeting";
  t.edition_key = "basic";
  t.version = "1.0";
  t.name_i18n_key = "n";
  t.description_i18n_key = "d";
  t.order = 4294967295u;
  t.path_name = "";
  t.outcome_type = "agreement";
  t.communication_round_count = 2;
  t.default_roles = {"party", "party"};
  t.tags = {"intro"};
  t.suggested_steps = {{"talk", 1, "step.t", std::nullopt}, {"listen", 2, "step.l", "step.l.d"}};
  t.questionnaires = {{"q", "qt", 1, true,
                       {{"a", "ta", "ha", " Single_Choice ", true, {{"x", "lx"}, {"y", "ly"}}, YamlAgreementPair{"ag"}},
                        {"b", "tb", std::nullopt, "text", false, {}, std::nullopt}}}};
  t.question_groups = {{"g", "gt", std::nullopt, 0,
                        {{"s1", "ts1", std::nullopt, true, std::nullopt, 1, std::nullopt},
                         {"s2", "ts2", "h", false, "s1", 2, YamlAgreementPair{"pair"}}}}};
  t.questions = {{"top", "tt", std::nullopt, false, std::nullopt, std::nullopt, std::nullopt}};
  return t;
}

TEST(StoredTemplateData, ABlobDecodesBackToTheSameRecordAndJson) {
  const StoredVessimarTemplateData record = full_template();
  const json value = vessimar_template_data_to_json(record);
  // wrap_attributes places the value under the envelope's "it", so this decode takes the
  // unwrapping path, while the bare text further down skips it.
  const Element element = with_blob(wrap_attributes("VessimarTemplate", value));
  auto decoded = decode_vessimar_template_blob(element);
  ASSERT_TRUE(decoded.has_value()) << fmt_core_error(decoded.error());
  EXPECT_EQ(*decoded, record);
  // Writing the decoded record again must give the same JSON, which shows that the round trip
  // neither drops nor reshapes a member.
  EXPECT_EQ(vessimar_template_data_to_json(*decoded), value);
  // The bare record decodes too.
  auto bare = decode_vessimar_template_blob(with_blob(fellgrove::json::canonical_json(value)));
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(*bare, record);
}

// A default-constructed template shows how empty values are written: none as null, empty lists as
// [], numbers as 0. The whole text is compared, so adding, renaming or reordering a stored key
// fails here. Where one key is the start of another, the shorter comes first, as with
// "CreatorChoice" and "CreatorChoiceI18nKey".
TEST(StoredTemplateData, EveryMemberIsWrittenInKeyByteOrder) {
  const std::string text = wrap_attributes("VessimarTemplate", vessimar_template_data_to_json(StoredVessimarTemplateData{}));
  EXPECT_EQ(text,
            R"({"InputSource":"LocalDB","InputSourceLocked":true,"it":{"CommunicationRoundCount":0,"CreatorChoice":null,)"
            R"("CreatorChoiceI18nKey":null,"DefaultRoles":[],"DescriptionI18nKey":"","EditionKey":"","NameI18nKey":"",)"
            R"("Order":0,"OutcomeType":null,"PathName":null,"PathNameI18nKey":null,"QuestionGroups":[],)"
            R"("Questionnaires":[],"Questions":[],"SuggestedSteps":[],"Tags":[],"TemplateKey":"","Version":""}})");
  // The initialiser follows the declared field order, key and version first, while the expected
  // text is sorted by key, so "Version" moves to the end.
  const std::string edition = wrap_attributes("VessimarEdition", vessimar_edition_data_to_json(
                                                                      {"family", "1", "n", "d", 2, std::nullopt}));
  EXPECT_EQ(edition,
            R"({"InputSource":"LocalDB","InputSourceLocked":true,"it":{"DescriptionI18nKey":"d","EditionKey":"family",)"
            R"("Icon":null,"NameI18nKey":"n","Order":2,"Version":"1"}})");
  const std::string nested = fellgrove::json::canonical_json(vessimar_template_data_to_json(full_template()));
  // The "talk" step has no description, which is written as null and sorts ahead of "Kind".
  EXPECT_NE(nested.find(R"({"DescriptionI18nKey":null,"Kind":"talk","Round":1,"TitleI18nKey":"step.t"})"),
            std::string::npos);
  // Question "s2" has its optional fields set, so the nested agreement pair appears as an object
  // of its own.
  EXPECT_NE(nested.find(R"({"AgreementPair":{"LabelI18nKey":"pair"},"HelpI18nKey":"h","Key":"s2","ParentKey":"s1",)"
                        R"("Required":false,"Sequence":2,"TextI18nKey":"ts2"})"),
            std::string::npos);
  EXPECT_NE(nested.find(R"({"AgreementPair":null,"HelpI18nKey":null,"Key":"b","Options":[],"QuestionType":"text",)"
                        R"("Required":false,"TextI18nKey":"tb"})"),
            std::string::npos);
  EXPECT_NE(nested.find(R"("Key":"q","Order":1,"Questions":[)"), std::string::npos);
  EXPECT_NE(nested.find(R"({"LabelI18nKey":"lx","Value":"x"})"), std::string::npos);
}

TEST(StoredEditionData, DecodesObjectsAndArraysAndNamesTheFirstFault) {
  // Reduces a decode to one string: "<read>" on success, otherwise the formatted error, which puts
  // "Internal error: " in front of the message.
  const auto decode = [](std::string_view text) {
    auto decoded = decode_vessimar_edition_blob(with_blob(text));
    return decoded ? std::string("<read>") : fmt_core_error(decoded.error());
  };
  const std::string prefix = "Internal error: Failed to decode VessimarEdition blob: ";
  // Four of the five required members, without braces or "Order", so that each case can append its
  // own order and extras.
  const std::string edition = R"("EditionKey":"f","Version":"1","NameI18nKey":"n","DescriptionI18nKey":"d")";
  struct Case {
    std::string text;
    std::string outcome;
  };
  // An "it" holding null is still taken as the record, hence the type error, while an object
  // without "it" is itself read as the record and lacks "EditionKey". Keys match by exact case.
  // Members are read in key order, so with both "Version" and "Order" faulty, "Order" is the one
  // reported. The u32 limit is tried at 4294967295 and one above it, and 2.0 is refused although
  // it is a whole number. An array must have six values, even when the last is only a null icon.
  const Case cases[] = {
      {"{" + edition + R"(,"Order":0})", "<read>"},
      {R"({"it":{)" + edition + R"(,"Order":4294967295,"Icon":null,"Extra":[1]}})", "<read>"},
      {"{" + edition + R"(,"Order":1,"Order":2})", "<read>"},
      {R"({"InputSource":"LocalDB"})", prefix + "missing field `EditionKey`"},
      {R"({"it":null})", prefix + "invalid type: null, expected struct StoredVessimarEditionData"},
      {R"({"editionKey":"f","Version":"1","NameI18nKey":"n","DescriptionI18nKey":"d","Order":1})",
       prefix + "missing field `EditionKey`"},
      {R"({"NameI18nKey":"n","DescriptionI18nKey":"d","Order":1})", prefix + "missing field `EditionKey`"},
      {"{" + edition + R"(,"Order":-1})", prefix + "invalid value: integer `-1`, expected u32"},
      {"{" + edition + R"(,"Order":4294967296})", prefix + "invalid value: integer `4294967296`, expected u32"},
      {"{" + edition + R"(,"Order":2.0})", prefix + "invalid type: floating point `2.0`, expected u32"},
      {"{" + edition + R"(,"Order":2e0})", prefix + "invalid type: floating point `2.0`, expected u32"},
      {"{" + edition + R"(,"Order":"2"})", prefix + "invalid type: string \"2\", expected u32"},
      {"{" + edition + R"(,"Order":1,"Icon":5})", prefix + "invalid type: integer `5`, expected a string"},
      {R"({"EditionKey":"f","Version":1,"NameI18nKey":"n","DescriptionI18nKey":"d","Order":"x"})",
       prefix + "invalid type: string \"x\", expected u32"},
      {R"(["f","1","n","d",1,null])", "<read>"},
      {R"(["f","1","n","d",1])", prefix + "invalid length 5, expected struct StoredVessimarEditionData with 6 elements"},
      {R"(["f","1","n","d",1,null,7])", prefix + "invalid length 7, expected fewer elements in array"},
      {"7", prefix + "invalid type: integer `7`, expected struct StoredVessimarEditionData"},
  };
  // The input text is printed on a mismatch, since the loop would otherwise not tell which case
  // failed.
  for (const auto& c : cases) EXPECT_EQ(decode(c.text), c.outcome) << c.text;

  // The table shows only that a repeated key is accepted; this checks which of the two values is
  // kept.
  auto repeated = decode_vessimar_edition_blob(with_blob("{" + edition + R"(,"Order":1,"Order":2})"));
  ASSERT_TRUE(repeated.has_value());
  EXPECT_EQ(repeated->order, 2u);  // the last occurrence counts

  // Without a blob the decoder parses an empty text, so the failure comes from the JSON parser.
  // Only the prefix is compared, which leaves the parser's own wording free to change.
  Element no_blob;
  auto missing = decode_vessimar_edition_blob(no_blob);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, ErrorKind::Internal);
  EXPECT_TRUE(missing.error().message.starts_with("Failed to decode VessimarEdition blob: ")) << missing.error().message;
  EXPECT_TRUE(decode(" ").starts_with(prefix));
  EXPECT_TRUE(decode("{} x").starts_with(prefix));
}

TEST(StoredTemplateData, RequiresEveryListAndFailsOnAnyFaultyNestedRecord) {
  // Returns the bare message, not the formatted error, so the prefix below has no "Internal error:
  // " in front, unlike in the edition test.
  const auto decode = [](const json& value) {
    auto decoded = decode_vessimar_template_blob(with_blob(value.dump()));
    return decoded ? std::string("<read>") : decoded.error().message;
  };
  const std::string prefix = "Failed to decode VessimarTemplate blob: ";
  const json good = vessimar_template_data_to_json(full_template());
  EXPECT_EQ(decode(good), "<read>");
  // Each fault is set in a fresh copy of the good value, so faults never add up. Indexing with a
  // JSON pointer creates a missing member instead of failing, so a misspelt path would add an
  // unknown key that the reader skips.
  const auto changed = [&](const json::json_pointer& at, const json& value) {
    json copy = good;
    copy[at] = value;
    return decode(copy);
  };
  // Erases a top-level member only; nested records are altered through changed.
  const auto removed = [&](std::string_view key) {
    json copy = good;
    copy.erase(std::string(key));
    return decode(copy);
  };
  // A required list that is absent, one that is null and one that is empty are three different
  // cases: the first is a missing field, the second a wrong type, and the third is read.
  EXPECT_EQ(removed("DefaultRoles"), prefix + "missing field `DefaultRoles`");
  EXPECT_EQ(changed("/DefaultRoles"_json_pointer, nullptr), prefix + "invalid type: null, expected a sequence");
  EXPECT_EQ(changed("/DefaultRoles"_json_pointer, json::array()), "<read>");
  EXPECT_EQ(changed("/Tags"_json_pointer, json::array({"a", 1})), prefix + "invalid type: integer `1`, expected a string");
  // Array positions in the pointers count from zero, so this is the round of the second step,
  // "listen". The message gives the cause but not the place in the template.
  EXPECT_EQ(changed("/SuggestedSteps/1/Round"_json_pointer, "2"), prefix + "invalid type: string \"2\", expected u32");
  EXPECT_EQ(changed("/Questionnaires/0/Questions/0/Options/1"_json_pointer, "x"),
            prefix + "invalid type: string \"x\", expected struct StoredTemplateOption");
  // An empty object does not count as no agreement pair: it is read as a pair, whose label is
  // required.
  EXPECT_EQ(changed("/QuestionGroups/0/Questions/1/AgreementPair"_json_pointer, json::object()),
            prefix + "missing field `LabelI18nKey`");
  EXPECT_EQ(changed("/Questions/0/Required"_json_pointer, nullptr), prefix + "invalid type: null, expected a boolean");

  // The array form has no keys, so the values must stand in the order in which the schema declares
  // its fields, not in the sorted order of the written JSON. The nested records remain objects
  // here, which shows that the two forms can be mixed within one template.
  json as_array = json::array();
  for (const char* key : {"TemplateKey", "EditionKey", "Version", "NameI18nKey", "DescriptionI18nKey", "Order",
                          "PathNameI18nKey", "PathName", "CreatorChoiceI18nKey", "CreatorChoice", "OutcomeType",
                          "CommunicationRoundCount", "DefaultRoles", "Tags", "SuggestedSteps", "Questionnaires",
                          "QuestionGroups", "Questions"}) {
    as_array.push_back(good[key]);
  }
  auto from_array = decode_vessimar_template_blob(with_blob(as_array.dump()));
  ASSERT_TRUE(from_array.has_value());
  EXPECT_EQ(*from_array, full_template());
  // Dropping "Questions", the last of the 18 values, leaves 17. The array is not padded with an
  // empty list.
  as_array.erase(as_array.size() - 1);
  EXPECT_EQ(decode(as_array), prefix + "invalid length 17, expected struct StoredVessimarTemplateData with 18 elements");
}

// These records are read straight through the codec, with no blob or envelope, so the expected
// messages carry no decode prefix.
TEST(StoredSubRecords, ReadByKeyOrPositionWithTheirOwnDefaults) {
  // With "Kind" and "Round" both of the wrong type, "Kind" is reported because it sorts first.
  // When several required fields are absent, the first in declared order is named, so {"Round":1}
  // reports "Kind" and not "TitleI18nKey". The description may be left out of an object, but an
  // array needs its null: three values are too short.
  expect_errors<StoredTemplateStep>({
      {R"({"Kind":"k","Round":1,"TitleI18nKey":"t"})", "<read>"},
      {R"({"Kind":"k","Round":1,"TitleI18nKey":"t","DescriptionI18nKey":null})", "<read>"},
      {R"({"kind":"k","Round":1,"TitleI18nKey":"t"})", "missing field `Kind`"},
      {R"({"Round":1})", "missing field `Kind`"},
      {R"({"Kind":"k","Round":4294967295,"TitleI18nKey":"t"})", "<read>"},
      {R"({"Kind":"k","Round":4294967296,"TitleI18nKey":"t"})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"Kind":"k","Round":-1,"TitleI18nKey":"t"})", "invalid value: integer `-1`, expected u32"},
      {R"({"Kind":"k","Round":2.0,"TitleI18nKey":"t"})", "invalid type: floating point `2.0`, expected u32"},
      {R"({"Kind":1,"Round":"x","TitleI18nKey":"t"})", "invalid type: integer `1`, expected a string"},
      {R"(["k",1,"t"])", "invalid length 3, expected struct StoredTemplateStep with 4 elements"},
      {R"(["k",1,"t",null])", "<read>"},
  });
  // "ParentKey" and "Sequence" may be missing from the end of an array, but "AgreementPair" after
  // them may not. With four or five values the reader fills those two in and stops at the seventh
  // field, having counted six, so both report length 6. With three values it stops at "Required"
  // and reports length 3.
  expect_errors<StoredStatementQuestion>({
      {R"({"Key":"k","TextI18nKey":"t","Required":true})", "<read>"},
      {R"({"Key":"k","TextI18nKey":"t"})", "missing field `Required`"},
      {R"({"Key":"k","TextI18nKey":"t","Required":null})", "invalid type: null, expected a boolean"},
      {R"({"Key":"k","TextI18nKey":"t","Required":true,"AgreementPair":{}})", "missing field `LabelI18nKey`"},
      {R"({"Key":"k","TextI18nKey":"t","Required":true,"AgreementPair":{"LabelI18nKey":"l","x":1}})", "<read>"},
      {R"(["k","t",null,true,"p"])", "invalid length 6, expected struct StoredStatementQuestion with 7 elements"},
      {R"(["k","t",null,true])", "invalid length 6, expected struct StoredStatementQuestion with 7 elements"},
      {R"(["k","t",null])", "invalid length 3, expected struct StoredStatementQuestion with 7 elements"},
      {R"(["k","t",null,true,null,null,null])", "<read>"},
  });
  // The description is absent in all three cases and is never the fault; "Questions" must be
  // present as a list, though it may be empty.
  expect_errors<StoredQuestionGroup>({
      {R"({"Key":"g","TitleI18nKey":"t","Order":1,"Questions":[]})", "<read>"},
      {R"({"Key":"g","TitleI18nKey":"t","Order":1})", "missing field `Questions`"},
      {R"({"Key":"g","TitleI18nKey":"t","Order":1,"Questions":null})", "invalid type: null, expected a sequence"},
  });
  // Too few values and too many give different messages: a short array names the record and its
  // field count, a long one only asks for fewer elements.
  expect_errors<StoredTemplateOption>({
      {R"(["v","l"])", "<read>"},
      {R"(["v"])", "invalid length 1, expected struct StoredTemplateOption with 2 elements"},
      {R"(["v","l","x"])", "invalid length 3, expected fewer elements in array"},
      {R"("v")", "invalid type: string \"v\", expected struct StoredTemplateOption"},
  });
  expect_errors<StoredAgreementPair>({
      {R"([])", "invalid length 0, expected struct StoredAgreementPair with 1 element"},
  });
  // The first case lacks both "WizardMode" and "Questions", and the earlier declared one is named.
  // A lower-case "key" is skipped as unknown, which leaves "Key" missing.
  expect_errors<StoredTemplateQuestionnaire>({
      {R"({"Key":"q","TitleI18nKey":"t","Order":1})", "missing field `WizardMode`"},
      {R"({"Key":"q","TitleI18nKey":"t","Order":1,"WizardMode":false})", "missing field `Questions`"},
      {R"({"key":"q","TitleI18nKey":"t","Order":1,"WizardMode":false,"Questions":[]})", "missing field `Key`"},
  });
  // "Options" is required even for a "text" question, which has none to offer; such a question is
  // stored with an empty list.
  expect_errors<StoredQuestionnaireQuestion>({
      {R"({"Key":"k","TextI18nKey":"t","QuestionType":"text","Required":true})", "missing field `Options`"},
  });

  // Absent optional fields are written back as null.
  auto step = records::read_record_value<StoredStatementQuestion>(json::parse(R"({"Key":"k","TextI18nKey":"t","Required":true})"));
  ASSERT_TRUE(step.has_value());
  EXPECT_EQ(records::to_json_value(*step).dump(),
            R"({"AgreementPair":null,"HelpI18nKey":null,"Key":"k","ParentKey":null,"Required":true,"Sequence":null,"TextI18nKey":"t"})");
  auto described = records::read_record_value<StoredTemplateStep>(json::parse(R"({"Kind":"k","Round":1,"TitleI18nKey":"t","DescriptionI18nKey":""})"));
  ASSERT_TRUE(described.has_value());
  // An empty description stays an empty text and is not turned into none.
  EXPECT_EQ(described->description_i18n_key, "");
}

}  // namespace
}  // namespace fellgrove::mediation
