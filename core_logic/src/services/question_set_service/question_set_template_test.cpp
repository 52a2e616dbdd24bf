// The question-set template reader: keys in text order, duplicates, unknown keys, the object and
// array forms, the value kinds, null against absent, the nesting limit, and the texts with their
// positions.

#include "services/question_set_service/question_set_template.hpp"

#include <string>

#include <gtest/gtest.h>

namespace fellgrove::question_sets {
namespace {

using nlohmann::json;

// A question with every required key, as a JSON object.
json question_object() {
  // The optional fields are left out on purpose, so tests can add them without creating
  // duplicates. The library keeps object keys sorted, so the dumped text is in alphabetical order,
  // not in the order of the reader's table.
  return {{"id", "Q1"},         {"key", "q1"},       {"text", "T"},        {"questionType", "text"},
          {"context", ""},      {"placeholder", ""}, {"helpText", ""},     {"required", true},
          {"inputType", "text"}, {"inputMode", "text"}, {"minLabel", ""},   {"maxLabel", ""},
          {"temporalGranularity", ""}, {"unit", ""}, {"accept", ""},        {"options", json::array()}};
}

// Passing other questions replaces the default list of one complete question.
json set_object(json questions = json::array({question_object()})) {
  return {{"id", "S"},
          {"key", "s"},
          {"title", "Title"},
          {"description", "D"},
          {"requiredCompletion", "required-only"},
          {"submissionElementType", "CommunicationAnswerSet"},
          {"questions", std::move(questions)}};
}

// The set text with its one question replaced by `question` (a JSON text).
std::string with_question(std::string_view question) {
  // Pasted as raw text, so a question may be something a JSON value could not hold, such as an
  // object with a repeated key or a bare string.
  return R"({"id":"S","key":"s","title":"T","description":"D","requiredCompletion":"r",)"
         R"("submissionElementType":"A","questions":[)" +
         std::string(question) + "]}";
}

// The question object's text with `extra` members before the closing brace.
std::string question_with(std::string_view extra) {
  // Extra must begin with a comma because it follows the last member; an empty extra gives the
  // plain question back.
  std::string text = question_object().dump();
  text.pop_back();
  return text + std::string(extra) + "}";
}

// The question object's text without the member `key`.
std::string question_without(std::string_view key) {
  // The result starts with its opening brace, so callers can insert a member at offset 1, provided
  // it ends with a comma.
  json q = question_object();
  q.erase(std::string(key));
  return q.dump();
}

// A failed reading is recorded together with its text and message, and an empty definition is
// returned in place of the missing one.
TemplateQuestionSetDefinition read_ok(const std::string& text) {
  auto read = read_question_set_template(text);
  EXPECT_TRUE(read.has_value()) << text << "\n" << (read ? "" : read.error());
  return read ? *read : TemplateQuestionSetDefinition{};
}

// Success gives the marker <read>, so tables of cases can list accepted and refused texts side by
// side.
std::string error_of(const std::string& text) {
  auto read = read_question_set_template(text);
  return read ? std::string("<read>") : read.error();
}

// The reading error without its position.
std::string problem_of(const std::string& text) {
  // Searches from the end, so that only the position is cut off even if the message quotes similar
  // words from the text.
  std::string error = error_of(text);
  const std::size_t at = error.rfind(" at line ");
  return at == std::string::npos ? error : error.substr(0, at);
}

TEST(QuestionSetTemplate, ReadsKeysInAnyOrderWithOptionalsUnset) {
  // The indented dump also puts line breaks and spaces between the tokens.
  const TemplateQuestionSetDefinition read = read_ok(set_object().dump(2));
  ASSERT_EQ(read.questions.size(), 1u);
  const TemplateQuestionDefinition& q = read.questions[0];
  EXPECT_EQ(q.id, "Q1");
  EXPECT_TRUE(q.required);
  EXPECT_FALSE(q.min || q.max || q.step || q.default_value || q.show_next || q.show_back);

  // Built by hand because a JSON object would sort its keys again. Only the set's own keys are
  // reversed; the question inside keeps its order.
  std::string reversed = "{";
  const json set = set_object();
  for (auto it = set.crbegin(); it != set.crend(); ++it) {
    // A size above 1 means that something already follows the opening brace, so a comma is due.
    if (reversed.size() > 1) reversed += ',';
    // The base of a reverse iterator is one place past its element, so stepping back once reaches
    // the element whose key is wanted.
    reversed += json(std::prev(it.base()).key()).dump() + ":" + it->dump();
  }
  EXPECT_EQ(read_ok(reversed + "}"), read);

  // Null and absent are the same for an optional field.
  const auto nulls = read_ok(with_question(question_with(
      R"(,"min":null,"max":null,"step":null,"defaultValue":null,"showNext":null,"showBack":null)")));
  const auto absent = read_ok(with_question(question_object().dump()));
  EXPECT_EQ(nulls, absent);
}

// Values of open type must come through without conversion: the number 0 stays a number and the
// text "0" stays text.
TEST(QuestionSetTemplate, KeepsOptionalValuesWholeAsRead) {
  const auto q = read_ok(with_question(question_with(
                             R"(,"min":0,"max":"0","step":[0],"defaultValue":{"b":1,"a":[null]},"showNext":false)")))
                     .questions[0];
  EXPECT_EQ(q.min, json(0));
  // Equality between JSON numbers compares across integer and floating kinds, so the kind needs a
  // check of its own.
  EXPECT_TRUE(q.min->is_number_integer());
  EXPECT_EQ(q.max, json("0"));
  EXPECT_EQ(q.step, json::array({0}));
  // The keys come out as a, b although the text has b first, because the library's objects are
  // sorted; the order of the text is not kept.
  EXPECT_EQ(q.default_value->dump(), R"({"a":[null],"b":1})");
  EXPECT_EQ(q.show_next, false);
  EXPECT_FALSE(q.show_back.has_value());
  EXPECT_EQ(read_ok(with_question(question_with(R"(,"defaultValue":[])"))).questions[0].default_value, json::array());
  EXPECT_EQ(read_ok(with_question(question_with(R"(,"defaultValue":"#1d4ed8")"))).questions[0].default_value,
            json("#1d4ed8"));
  // The exponent form is read as the number 150.
  EXPECT_EQ(read_ok(with_question(question_with(R"(,"min":1.5e2,"max":-7)"))).questions[0].min, json(150.0));
}

// When a text has several faults, the one met first while reading must win, and missing keys are
// looked for only at the end of an object.
TEST(QuestionSetTemplate, ReportsTheFirstFaultInTextOrder) {
  struct Case {
    std::string text;
    std::string problem;
  };
  // Several cases depend on that order. A misspelt question_type is skipped as unknown, so
  // questionType is reported missing. A second context is refused as a duplicate before its null
  // is looked at. A wrongly typed required placed first hides both the absent id and the second
  // required later on. Repeated unknown keys are accepted, since only known keys are tracked.
  const Case cases[] = {
      {with_question(question_without("questionType").insert(1, R"("question_type":"text",)")),
       "missing field `questionType`"},
      {with_question(question_with(R"(,"showNext":1)")), "invalid type: integer `1`, expected a boolean"},
      {with_question(question_with(R"(,"showNext":"yes")")), "invalid type: string \"yes\", expected a boolean"},
      {with_question(question_without("options")), "missing field `options`"},
      {with_question(question_without("options").insert(1, R"("options":null,)")),
       "invalid type: null, expected a sequence"},
      {with_question(question_without("options").insert(1, R"("options":[],)")), "<read>"},
      {with_question(question_with(R"(,"context":null)")), "duplicate field `context`"},
      {with_question(question_without("context").insert(1, R"("context":null,)")),
       "invalid type: null, expected a string"},
      {with_question(question_with(R"(,"min":null,"min":1)")), "duplicate field `min`"},
      {with_question(question_with(R"(,"extra":1,"extra":{"a":[1,2]})")), "<read>"},
      {with_question(R"({"id":"Q"})"), "missing field `key`"},
      {with_question(question_without("id").insert(1, R"("required":"yes",)")),
       "invalid type: string \"yes\", expected a boolean"},
      {with_question(R"("q")"), "invalid type: string \"q\", expected struct TemplateQuestionDefinition"},
      {with_question("null"), "invalid type: null, expected struct TemplateQuestionDefinition"},
      {"", "EOF while parsing a value"},
      {" \n\t", "EOF while parsing a value"},
      {set_object().dump() + " {}", "trailing characters"},
      {set_object().dump() + "x", "trailing characters"},
      {set_object().dump() + " \r\n", "<read>"},
      {"[]", "invalid length 0, expected struct TemplateQuestionSetDefinition with 7 elements"},
      {R"({"id":"S",})", "trailing comma"},
      {R"({"id":"S" "key":"s"})", "expected `,` or `}`"},
      {R"({"id":)", "EOF while parsing a value"},
      {R"({"id":"S)", "EOF while parsing a string"},
      {R"({id:"S"})", "key must be a string"},
      {R"({"id":tru})", "expected ident"},
      {R"({"x":01})", "invalid number"},
      {R"({"x":"\q"})", "invalid escape"},
      {R"({"x":"\ud800"})", "unexpected end of hex escape"},
      {"{\"x\":\"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string"},
      {"{\"x\":\"\xff\"}", "invalid unicode code point"},
      {"7", "invalid type: integer `7`, expected struct TemplateQuestionSetDefinition"},
  };
  // The text is printed on failure because the cases have no names.
  for (const auto& c : cases) EXPECT_EQ(problem_of(c.text), c.problem) << c.text;
}

TEST(QuestionSetTemplate, ErrorsEndWithWhereReadingStopped) {
  // Nothing has been read yet, hence column 0.
  EXPECT_EQ(error_of(""), "EOF while parsing a value at line 1 column 0");
  // Column 9 is the digit itself: two spaces, four characters of key, the colon and one space come
  // before it.
  EXPECT_EQ(error_of("{\n  \"id\": 5\n}"), "invalid type: integer `5`, expected a string at line 2 column 9");
  // The position is the closing brace, the point at which absent keys are noticed.
  EXPECT_EQ(error_of("{\n  \"id\": \"S\"\n}"), "missing field `key` at line 3 column 1");
  // Column 5 is the colon after the repeated key, which shows that the value behind it was not
  // read.
  EXPECT_EQ(error_of("{\"id\":\"S\",\n\"id\":\"T\"}"), "duplicate field `id` at line 2 column 5");
  EXPECT_EQ(error_of(set_object().dump() + "\n  x"), "trailing characters at line 2 column 3");
  // The inner bracket opens a question in array form, so the 1 at column 17 stands where the id
  // string belongs.
  EXPECT_EQ(error_of("{\"questions\": [[1]]}"), "invalid type: integer `1`, expected a string at line 1 column 17");
}

// Covers the array form at each level: options, questions and the set, with too few values, too
// many and the exact number.
TEST(QuestionSetTemplate, RecordsReadFromArraysOfAllTheirValues) {
  // The replaced piece, the options key with its empty list, is 12 characters long. The helper
  // gives the same text on each call, so an offset found in one copy fits the other.
  const auto options = read_ok(with_question(question_with("").replace(
                                   question_with("").find(R"("options":[])"), 12, R"("options":[["O1","v","l"]])")))
                           .questions[0]
                           .options;
  EXPECT_EQ(options, (std::vector<TemplateOptionDefinition>{{"O1", "v", "l"}}));
  // Two values where an option has three fields: the length reported is the number actually given.
  EXPECT_EQ(problem_of(with_question(question_with("").replace(question_with("").find(R"("options":[])"), 12,
                                                               R"("options":[["O1","v"]])"))),
            "invalid length 2, expected struct TemplateOptionDefinition with 3 elements");
  // A fourth value is not reported as a wrong length, because all fields are already filled when
  // it turns up.
  EXPECT_EQ(problem_of(with_question(question_with("").replace(question_with("").find(R"("options":[])"), 12,
                                                               R"("options":[["O1","v","l","x"]])"))),
            "trailing characters");

  // All 22 values in table order; min and max are null so that 900 falls on step, and the last
  // flag falls on showBack.
  const std::string array_question =
      R"(["Q1","q1","T","text","","","",true,"text","text",null,null,900,"","","","","",null,null,false,[]])";
  const auto q = read_ok(with_question(array_question)).questions[0];
  EXPECT_EQ(q.step, json(900));
  EXPECT_EQ(q.show_back, false);
  std::string short_question = array_question;
  // Cuts off the last element, the empty options list, and leaves 21 values.
  short_question.replace(short_question.rfind(",[]"), 3, "");
  EXPECT_EQ(problem_of(with_question(short_question)),
            "invalid length 21, expected struct TemplateQuestionDefinition with 22 elements");
  EXPECT_EQ(read_ok(R"(["S","s","T","D","r","A",[]])").questions.size(), 0u);
}

TEST(QuestionSetTemplate, AtMost127ArraysAndObjectsAreOpenAtOnce) {
  // The set, its questions, the question: three open; a value may open 124 more.
  const auto nested = [](int depth) {
    // Opens and closes the given number of arrays in defaultValue, a field that keeps any JSON
    // value.
    return with_question(question_with(",\"defaultValue\":" + std::string(depth, '[') + std::string(depth, ']')));
  };
  // 124 plus the three around it makes exactly 127, the highest number allowed; one more is the
  // 128th.
  EXPECT_EQ(problem_of(nested(124)), "<read>");
  EXPECT_EQ(problem_of(nested(125)), "recursion limit exceeded");
  // An unknown key's value is checked but not counted.
  EXPECT_EQ(problem_of(with_question(question_with(",\"deep\":" + std::string(5000, '[') + std::string(5000, ']')))),
            "<read>");
  // The depth raises no error here either; what fails is that the text stops with its lists still
  // open.
  EXPECT_EQ(problem_of(R"({"deep":)" + std::string(5000, '[') + "1"), "EOF while parsing a list");
}

}  // namespace
}  // namespace fellgrove::question_sets
