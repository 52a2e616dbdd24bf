// Question-set seeding: the built-in demonstration set's 37 elements in order with their fields,
// a contract template's elements, a seed run twice, and the failures.

#include "services/question_set_service/question_set_seeding.hpp"

#include <map>
#include <set>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "storage/protected_payload.hpp"
#include "storage/tests/store_fixture.hpp"

namespace fellgrove::question_sets {
namespace {

using nlohmann::json;
using testing::BuiltinStore;

// Reads the attributes out of their envelope, so tests can index them directly without passing
// through fields such as InputSource.
json attributes_of(const Element& element) { return *read_element_payload(element, std::nullopt); }

// Returns a pointer into the caller's vector, valid only while that vector lives unchanged. The
// tests dereference it at once, so the id asked for must exist.
const Element* find(const std::vector<Element>& elements, std::string_view id) {
  for (const Element& element : elements) {
    if (element.element_id == id) return &element;
  }
  ADD_FAILURE() << "no element " << id;
  return nullptr;
}

// A failed parse is recorded and yields an empty vector, since a helper that returns a value
// cannot use the ASSERT macros. Callers therefore assert the size before they index.
std::vector<Element> demo_elements() {
  auto elements = parse_embedded_question_set_template();
  EXPECT_TRUE(elements.has_value()) << (elements ? "" : fmt_core_error(elements.error()));
  return elements ? std::move(*elements) : std::vector<Element>{};
}

TEST(DemoQuestionSet, HoldsTheSetNineteenQuestionsAndSeventeenOptionsInWritingOrder) {
  const std::vector<Element> elements = demo_elements();
  ASSERT_EQ(elements.size(), 37u);
  std::vector<std::string> expected{"COMQSET-CORE-DEMO"};
  // Maps a question number to its number of options: 4 + 4 + 5 + 4 = 17, which with 19 questions
  // and the set makes 37.
  const std::map<int, int> option_counts{{6, 4}, {7, 4}, {8, 5}, {9, 4}};
  for (int n = 1; n <= 19; ++n) {
    const std::string question = fmt::format("COMQST-CORE-DEMO-{:02}", n);
    expected.push_back(question);
    // Option ids go directly behind their question's id, so the comparison at the end checks the
    // order as well as the content.
    if (auto count = option_counts.find(n); count != option_counts.end()) {
      for (int m = 1; m <= count->second; ++m) expected.push_back(fmt::format("{}-OPT-{:02}", question, m));
    }
  }
  std::vector<std::string> ids;
  for (const Element& element : elements) ids.push_back(element.element_id);
  EXPECT_EQ(ids, expected);
}

TEST(DemoQuestionSet, ItsElementsCarryTheTemplatesValues) {
  const std::vector<Element> elements = demo_elements();
  ASSERT_EQ(elements.size(), 37u);
  const Element& set = elements[0];
  EXPECT_EQ(set.element_type, "CommunicationQuestionSet");
  EXPECT_EQ(set.element_topic, "core-question-wizard-demo");
  EXPECT_EQ(set.element_owner_id, "system");
  // Metadata is compared as text, so key order and spacing count here; the attribute comparisons
  // below work on parsed JSON, where key order does not matter.
  EXPECT_EQ(set.element_meta_data, R"({"QuestionSetKind":"system-template"})");
  const json attributes = attributes_of(set);
  EXPECT_EQ(attributes["QuestionSetKey"], "core-question-wizard-demo");
  EXPECT_EQ(attributes["QuestionSetTitle"], "Weather Check Demo");
  EXPECT_EQ(attributes["Questions"].size(), 19u);
  EXPECT_EQ(attributes["QuestionStructureIAM"]["[1]"],
            (json{{"ce", "nn"}, {"id", "COMQSET-CORE-DEMO"}, {"label", "Weather Check Demo"}, {"quantity", "19"},
                  {"type", "CommunicationQuestionSet"}}));
  EXPECT_EQ(attributes["QuestionStructureIAM"]["[1.3]"]["id"], "COMQST-CORE-DEMO-03");
  EXPECT_EQ(attributes["QuestionStructureIAM"]["[1.3]"]["quantity"], "0");
  // The raw bytes are read to pin the stored form itself, which parsed JSON would hide.
  // "InputSource" precedes "it" because upper-case letters sort before lower-case ones.
  const std::string blob(set.element_data_blob->begin(), set.element_data_blob->end());
  EXPECT_TRUE(blob.starts_with(R"({"InputSource":"LocalDB","InputSourceLocked":true,"it":{"QuestionSetDescription")"));
  // Structure keys in byte order: "[1.10]" before "[1.1]", "[1]" last.
  EXPECT_LT(blob.find(R"("[1.10]")"), blob.find(R"("[1.1]")"));
  // The first differing byte decides: '0' (0x30) and '.' (0x2E) both sort before ']' (0x5D), so a
  // longer key comes ahead of the shorter one it extends.
  EXPECT_LT(blob.find(R"("[1.9]")"), blob.find(R"("[1]")"));

  const json q04 = attributes_of(*find(elements, "COMQST-CORE-DEMO-04"));
  // These bounds must remain JSON numbers; a comparison with the text "0" would fail.
  EXPECT_EQ(q04["MinimumValue"], json(0));
  EXPECT_EQ(q04["MaximumValue"], json(20));
  EXPECT_EQ(q04["StepValue"], json(1));
  // This question has a step but no bounds, so it shows the empty-string fallback beside a real
  // number.
  const json q13 = attributes_of(*find(elements, "COMQST-CORE-DEMO-13"));
  EXPECT_EQ(q13["MinimumValue"], json(""));
  EXPECT_EQ(q13["MaximumValue"], json(""));
  EXPECT_EQ(q13["StepValue"], json(900));
  EXPECT_EQ(q13["QuestionOrder"], json(13));
  // Three forms of default value are covered: a text, an empty array that is kept as given, and
  // null where there is no default.
  EXPECT_EQ(attributes_of(*find(elements, "COMQST-CORE-DEMO-16"))["DefaultValue"], json("#1d4ed8"));
  EXPECT_EQ(attributes_of(*find(elements, "COMQST-CORE-DEMO-08"))["DefaultValue"], json::array());
  EXPECT_EQ(attributes_of(*find(elements, "COMQST-CORE-DEMO-01"))["DefaultValue"], json(nullptr));
  for (int n = 1; n <= 19; ++n) {
    const json q = attributes_of(*find(elements, fmt::format("COMQST-CORE-DEMO-{:02}", n)));
    EXPECT_EQ(q["ShowNext"], true);
    EXPECT_EQ(q["ShowBack"], true);
    // True exactly for questions 6 to 9, the ones with options in the writing-order test; the
    // streamed number names the question that fails.
    EXPECT_EQ(q["HasOptions"], n >= 6 && n <= 9) << n;
    EXPECT_EQ(q["CreatedBy"], "system");
    EXPECT_EQ(q["ParentQuestionSetID"], "COMQSET-CORE-DEMO");
  }
  const Element& q19 = *find(elements, "COMQST-CORE-DEMO-19");
  EXPECT_EQ(attributes_of(q19)["QuestionType"], "message");
  EXPECT_EQ(attributes_of(q19)["InputType"], "");
  EXPECT_EQ(attributes_of(q19)["InputMode"], "");
  EXPECT_EQ(attributes_of(q19)["ResponseRequired"], false);
  // The order is 19 because it counts the questions alone; options in between do not advance it.
  EXPECT_EQ(q19.element_meta_data, R"({"ParentQuestionSetID":"COMQSET-CORE-DEMO","QuestionOrder":19})");
  const json placeholder = attributes_of(*find(elements, "COMQST-CORE-DEMO-18"))["QuestionPlaceholder"];
  // Two separate searches check that the placeholder looks like a web address without fixing its
  // full text.
  EXPECT_TRUE(placeholder.get<std::string>().find("https://") != std::string::npos);
  EXPECT_TRUE(placeholder.get<std::string>().find("example.") != std::string::npos);

  // The last of question 8's five options, so its order of 5 shows that counting starts at 1
  // within the question.
  const Element& thunder = *find(elements, "COMQST-CORE-DEMO-08-OPT-05");
  EXPECT_EQ(thunder.element_type, "CommunicationQuestionOption");
  EXPECT_EQ(thunder.element_topic, "Thunder");
  EXPECT_EQ(thunder.element_meta_data, R"({"OptionOrder":5,"ParentQuestionID":"COMQST-CORE-DEMO-08"})");
  // Comparing the whole object also catches an unexpected extra attribute.
  EXPECT_EQ(attributes_of(thunder), (json{{"OptionOrder", 5},
                                          {"OptionText", "Thunder"},
                                          {"OptionValue", "Thunder"},
                                          {"ParentQuestionID", "COMQST-CORE-DEMO-08"}}));

  // The set keeps distinct revisions only, so a final size of 37 proves that no two elements share
  // one.
  std::set<std::string> revisions;
  for (const Element& element : elements) {
    ASSERT_TRUE(element.element_revision.has_value());
    EXPECT_EQ(element.element_revision->size(), 36u);
    revisions.insert(*element.element_revision);
    // None of these optional fields may hold a value on a freshly built element.
    EXPECT_FALSE(element.element_address || element.element_key || element.element_origin);
  }
  EXPECT_EQ(revisions.size(), 37u);
}

// A small template whose gaps matter: the minimum is text, maximum, step and showNext are left
// out, and showBack is explicitly false. The duplicate-id test also cuts the question out of this
// text, so its exact spelling and closing brackets matter there.
constexpr std::string_view kTemplate = R"({"id":"S","key":"s","title":"T","description":"","requiredCompletion":"all",
  "submissionElementType":"A","questions":[
  {"id":"Q","key":"q","text":"Q?","questionType":"number","context":"","placeholder":"","helpText":"",
   "required":false,"inputType":"","inputMode":"","min":"5","minLabel":"","maxLabel":"",
   "temporalGranularity":"","unit":"","accept":"","showBack":false,"options":[
     {"id":"O1","value":"a","label":"A"},{"id":"O2","value":"b","label":"B"}]}]})";

TEST(QuestionSetSeeding, ATemplateIsWrittenAgainOnEverySeed) {
  BuiltinStore store({"Communication"});
  ASSERT_TRUE(seed_question_set_from_json(*store, kTemplate));
  auto question = store->get_element("Q", "CommunicationQuestion");
  // Two layers are checked: the first tells whether the read succeeded, the second whether an
  // element was found.
  ASSERT_TRUE(question && *question);
  const json attributes = attributes_of(**question);
  // The minimum stays the text "5"; seeding does not convert it to a number.
  EXPECT_EQ(attributes["MinimumValue"], json("5"));
  EXPECT_EQ(attributes["MaximumValue"], json(""));
  EXPECT_EQ(attributes["ShowNext"], true);
  EXPECT_EQ(attributes["ShowBack"], false);
  EXPECT_EQ(attributes["HasOptions"], true);
  auto second = store->get_element("O2", "CommunicationQuestionOption");
  ASSERT_TRUE(second && *second);
  EXPECT_EQ(attributes_of(**second)["OptionOrder"], 2);
  // Copied as a string before the second seed, so the comparison below has the old value to work
  // with.
  const std::string first_revision = *(*question)->element_revision;

  ASSERT_TRUE(seed_question_set_from_json(*store, kTemplate));
  auto again = store->get_element("Q", "CommunicationQuestion");
  // A changed revision shows that the question was written again although its template did not
  // change.
  EXPECT_NE(*(*again)->element_revision, first_revision);
  auto listed = store->list_elements_by_type("CommunicationQuestionOption");
  ASSERT_TRUE(listed.has_value());
  // Still two options, not four: the second seed replaced them under the same ids.
  EXPECT_EQ(listed->size(), 2u);
}

TEST(QuestionSetSeeding, AnEmptyTemplateIsOneSetWithAnEmptyStructure) {
  // The reader also takes a template as an array, with the values in the field order of the object
  // form; the last one is the empty question list.
  auto read = read_question_set_template(R"(["S","s","T","D","r","A",[]])");
  ASSERT_TRUE(read.has_value());
  auto elements = build_question_set_elements(*read);
  ASSERT_TRUE(elements.has_value());
  ASSERT_EQ(elements->size(), 1u);
  const json attributes = attributes_of((*elements)[0]);
  EXPECT_EQ(attributes["Questions"], json::array());
  EXPECT_EQ(attributes["QuestionStructureIAM"].size(), 1u);
  // The set's own node remains even with no questions, and its quantity is the text "0".
  EXPECT_EQ(attributes["QuestionStructureIAM"]["[1]"]["quantity"], "0");
}

TEST(QuestionSetSeeding, TwoQuestionsWithOneIdLeaveTheLaterOne) {
  BuiltinStore store({"Communication"});
  std::string twice(kTemplate);
  const std::size_t start = twice.find(R"({"id":"Q")");
  // The last "]}]}" closes the option list, the question, the question list and the template.
  // Adding 2 ends the cut just after the question's own brace, so the piece is one complete
  // object.
  const std::size_t end = twice.rfind("]}]}") + 2;
  std::string question = twice.substr(start, end - start);
  std::string later = question;
  // 11 is the length of "text":"Q?" with its quotes and colon, so exactly that pair is replaced.
  later.replace(later.find(R"("text":"Q?")"), 11, R"("text":"Later")");
  twice.replace(start, end - start, question + "," + later);
  ASSERT_TRUE(seed_question_set_from_json(*store, twice));
  EXPECT_EQ(attributes_of(**store->get_element("Q", "CommunicationQuestion"))["QuestionText"], "Later");
  // Order 2 confirms that the surviving element is the second one, not the first with a changed
  // text.
  EXPECT_EQ(attributes_of(**store->get_element("Q", "CommunicationQuestion"))["QuestionOrder"], 2);
}

TEST(QuestionSetSeeding, FailuresNameTheirCauseAndWriteNothingAfterThem) {
  BuiltinStore store({"Communication"});
  // The text is ten characters long and its closing brace is the tenth, which is where the reader
  // notices the missing field and why the message says column 10.
  auto unread = seed_question_set_from_json(*store, R"({"id":"S"})");
  ASSERT_FALSE(unread.has_value());
  EXPECT_EQ(fmt_core_error(unread.error()),
            "Internal error: Failed to parse question set template JSON: missing field `key` at line 1 column 10");
  // Reading fails before the first write, so not even the set element exists.
  EXPECT_TRUE(store->list_elements_by_type("CommunicationQuestionSet")->empty());

  // This store is set up without the Communication dimension. The error arrives without the parse
  // prefix, because the template itself reads correctly.
  BuiltinStore other({"Vessimar"});
  EXPECT_EQ(fmt_core_error(seed_embedded_question_sets(*other).error()),
            "Validation error: ElementType 'CommunicationQuestionSet' is not enabled for this product");

  // Counts what the store really holds after a seed, whereas the demo tests above look only at the
  // built list.
  BuiltinStore full({"Communication"});
  ASSERT_TRUE(seed_embedded_question_sets(*full));
  EXPECT_EQ(full->list_elements_by_type("CommunicationQuestion")->size(), 19u);
  EXPECT_EQ(full->list_elements_by_type("CommunicationQuestionOption")->size(), 17u);
}

}  // namespace
}  // namespace fellgrove::question_sets
