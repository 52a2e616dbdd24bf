/*
 * Parses JSON text into a question-set definition by recursive descent over one cursor, steered by
 * constant tables of fields. The outermost record goes to read_record, which chooses the object or
 * the array form; both forms call the reader function stored with each field, and the member's
 * type selects the read_kind overload behind it. The vector overload leads back to read_record,
 * which is how questions and options nest. A single Reading travels through the whole chain with
 * the text position and the count of open brackets. The first error unwinds every level, so a
 * partly filled definition is not returned.
 */
#include "services/question_set_service/question_set_template.hpp"

#include <array>
#include <bitset>
#include <cstddef>
#include <span>

#include <fmt/format.h>

#include "support/json_cursor.hpp"
#include "support/reading_errors.hpp"

namespace fellgrove::question_sets {

namespace {

using json::CursorError;
using json::CursorStatus;

// Arrays and objects open at one time, the template's own object included.
constexpr std::size_t kMaxOpen = 127;

// The position and the open count belong together: each successful enter is matched by one leave
// once the closing bracket has been taken. Error paths skip leave, which does no harm because the
// first error ends the reading.
struct Reading {
  json::JsonCursor cursor;
  std::size_t open = 0;

  // Takes the bracket or brace that comes next.
  CursorStatus enter() {
    // Tested before the bracket is taken, so 127 may be open and the 128th is refused with the
    // cursor still in front of it.
    if (open == kMaxOpen) return std::unexpected(cursor.error_at_next("recursion limit exceeded"));
    ++open;
    cursor.advance();
    return {};
  }
  void leave() { --open; }
  // Reports the position already reached, for instance the closing brace when a key is missing.
  // fail_at_next instead points at the character about to be read, such as a stray one after the
  // value.
  std::unexpected<CursorError> fail(std::string problem) const {
    return std::unexpected(cursor.error(std::move(problem)));
  }
  std::unexpected<CursorError> fail_at_next(std::string problem) {
    return std::unexpected(cursor.error_at_next(std::move(problem)));
  }

  // After an element of a list or an array record: true at its closing bracket (taken), false at
  // a comma (taken) that another element follows.
  json::CursorResult<bool> list_goes_on_or_ends() {
    // The order of these tests decides the message: the end of the text is told apart from a wrong
    // character, and a comma directly before the bracket is an error of its own. Callers must have
    // read one element first, so an empty list has to be handled before coming here.
    if (cursor.take(']')) return true;
    if (!cursor.peek()) return fail("EOF while parsing a list");
    if (!cursor.take(',')) return fail_at_next("expected `,` or `]`");
    if (cursor.peek() == ']') return fail_at_next("trailing comma");
    return false;
  }
};

// One row of a record's table. The function pointer hides the member's type, so strings, flags,
// optionals and vectors can stand in the same array.
template <class R>
struct Field {
  std::string_view key;
  bool required;
  CursorStatus (*read)(Reading& reading, R& record);
};

// The name appears only in error texts; the order of the fields is also the order of values in the
// array form.
template <class R>
struct Shape {
  std::string_view name;
  std::span<const Field<R>> fields;
};

// Declared ahead because the vector overload of read_kind and read_record call each other.
template <class R>
CursorStatus read_record(Reading& reading, R& record);

CursorStatus read_kind(Reading& reading, std::string& out) {
  // Looking first turns null or a number into a type error instead of a complaint about string
  // syntax.
  if (reading.cursor.peek() != '"') return std::unexpected(reading.cursor.type_error("a string"));
  auto text = reading.cursor.string();
  if (!text) return std::unexpected(std::move(text.error()));
  out = std::move(*text);
  return {};
}

CursorStatus read_kind(Reading& reading, bool& out) {
  const auto next = reading.cursor.peek();
  if (next != 't' && next != 'f') return std::unexpected(reading.cursor.type_error("a boolean"));
  // The first letter only selects the branch; parsing the value checks the whole literal. Depth 0
  // is enough because a literal opens no bracket, and a value that starts with t or f and parses
  // can only be a boolean, so the get below fits.
  auto value = reading.cursor.value(0);
  if (!value) return std::unexpected(std::move(value.error()));
  out = value->get<bool>();
  return {};
}

// Null leaves an optional value unset.
bool take_null(Reading& reading, CursorStatus& status) {
  // Returns true for anything that starts with n, even a misspelt literal; the failure is then in
  // status, so the caller must return status rather than assume success.
  if (reading.cursor.peek() != 'n') return false;
  auto value = reading.cursor.value(0);
  if (!value) status = std::unexpected(std::move(value.error()));
  return true;
}

CursorStatus read_kind(Reading& reading, std::optional<bool>& out) {
  CursorStatus status;
  if (take_null(reading, status)) {
    out.reset();
    return status;
  }
  // The optional gets a value first, then the plain boolean reader fills it in place.
  return read_kind(reading, out.emplace());
}

CursorStatus read_kind(Reading& reading, std::optional<nlohmann::json>& out) {
  CursorStatus status;
  if (take_null(reading, status)) {
    out.reset();
    return status;
  }
  // The free-form value may open only what the records around it have left. Inside a question the
  // set, the list and the question are open, so 127 - 3 = 124 remain.
  auto value = reading.cursor.value(kMaxOpen - reading.open);
  if (!value) return std::unexpected(std::move(value.error()));
  out = std::move(*value);
  return {};
}

// Reads each element straight into its slot at the end of the vector, so records are built in
// place and keep the order of the text.
template <class T>
CursorStatus read_kind(Reading& reading, std::vector<T>& out) {
  if (reading.cursor.peek() != '[') return std::unexpected(reading.cursor.type_error("a sequence"));
  if (auto ok = reading.enter(); !ok) return ok;
  out.clear();
  // An empty list is finished here, since list_goes_on_or_ends would take a first element for
  // granted.
  if (!reading.cursor.take(']')) {
    for (;;) {
      if (auto ok = read_record(reading, out.emplace_back()); !ok) return ok;
      auto ended = reading.list_goes_on_or_ends();
      if (!ended) return std::unexpected(std::move(ended.error()));
      if (*ended) break;
    }
  }
  reading.leave();
  return {};
}

// Instantiated once per member, this gives each field a plain function of the type Field::read
// needs, with the member pointer fixed at compile time.
template <class R, auto Member>
CursorStatus read_member(Reading& reading, R& record) {
  return read_kind(reading, record.*Member);
}

// Required means that the key must be present in the object form; an empty string or empty list
// still satisfies it.
template <class R, auto Member>
constexpr Field<R> required(std::string_view key) {
  return {key, true, &read_member<R, Member>};
}

template <class R, auto Member>
constexpr Field<R> optional(std::string_view key) {
  return {key, false, &read_member<R, Member>};
}

using Option = TemplateOptionDefinition;
using Question = TemplateQuestionDefinition;
using QuestionSet = TemplateQuestionSetDefinition;

// Reordering rows changes the format: the array form assigns values by row, and the first missing
// required key is looked up in this order.
constexpr Field<Option> kOptionFields[] = {
    required<Option, &Option::id>("id"),
    required<Option, &Option::value>("value"),
    required<Option, &Option::label>("label"),
};

// The 22 rows fix the positions in the array form: step, for example, is the 13th value. A new row
// also takes one bit of the seen set in read_object_form, which has 32.
constexpr Field<Question> kQuestionFields[] = {
    required<Question, &Question::id>("id"),
    required<Question, &Question::key>("key"),
    required<Question, &Question::text>("text"),
    required<Question, &Question::question_type>("questionType"),
    required<Question, &Question::context>("context"),
    required<Question, &Question::placeholder>("placeholder"),
    required<Question, &Question::help_text>("helpText"),
    required<Question, &Question::required>("required"),
    required<Question, &Question::input_type>("inputType"),
    required<Question, &Question::input_mode>("inputMode"),
    optional<Question, &Question::min>("min"),
    optional<Question, &Question::max>("max"),
    optional<Question, &Question::step>("step"),
    required<Question, &Question::min_label>("minLabel"),
    required<Question, &Question::max_label>("maxLabel"),
    required<Question, &Question::temporal_granularity>("temporalGranularity"),
    required<Question, &Question::unit>("unit"),
    required<Question, &Question::accept>("accept"),
    optional<Question, &Question::default_value>("defaultValue"),
    optional<Question, &Question::show_next>("showNext"),
    optional<Question, &Question::show_back>("showBack"),
    required<Question, &Question::options>("options"),
};

constexpr Field<QuestionSet> kQuestionSetFields[] = {
    required<QuestionSet, &QuestionSet::id>("id"),
    required<QuestionSet, &QuestionSet::key>("key"),
    required<QuestionSet, &QuestionSet::title>("title"),
    required<QuestionSet, &QuestionSet::description>("description"),
    required<QuestionSet, &QuestionSet::required_completion>("requiredCompletion"),
    required<QuestionSet, &QuestionSet::submission_element_type>("submissionElementType"),
    required<QuestionSet, &QuestionSet::questions>("questions"),
};

// Links a record type to its name and table at compile time; a new record type needs its own
// specialisation before read_record can be used with it.
template <class R>
constexpr Shape<R> shape_of();
template <>
constexpr Shape<Option> shape_of<Option>() {
  return {"TemplateOptionDefinition", kOptionFields};
}
template <>
constexpr Shape<Question> shape_of<Question>() {
  return {"TemplateQuestionDefinition", kQuestionFields};
}
template <>
constexpr Shape<QuestionSet> shape_of<QuestionSet>() {
  return {"TemplateQuestionSetDefinition", kQuestionSetFields};
}

// Expects the opening brace to be taken already by read_record, and takes the closing one itself.
template <class R>
CursorStatus read_object_form(Reading& reading, R& record, const Shape<R>& shape) {
  // One bit per table row, so no table may have more than 32 fields.
  std::bitset<32> seen;
  if (!reading.cursor.take('}')) {
    for (;;) {
      auto key = reading.cursor.member_key();
      if (!key) return std::unexpected(std::move(key.error()));
      // A linear search by exact key; stopping at the table's size means the key is unknown.
      std::size_t index = 0;
      while (index < shape.fields.size() && shape.fields[index].key != *key) ++index;
      if (index == shape.fields.size()) {
        // Skipped values do not pass through enter, so their nesting does not count towards
        // kMaxOpen.
        if (auto ok = reading.cursor.skip_value(); !ok) return ok;
      } else {
        // Refused before the value is read, even when the first one was null.
        if (seen[index]) return reading.fail(fmt::format("duplicate field `{}`", shape.fields[index].key));
        seen[index] = true;
        if (auto ok = shape.fields[index].read(reading, record); !ok) return ok;
      }
      if (reading.cursor.take('}')) break;
      if (!reading.cursor.peek()) return reading.fail("EOF while parsing an object");
      if (!reading.cursor.take(',')) return reading.fail_at_next("expected `,` or `}`");
      if (reading.cursor.peek() == '}') return reading.fail_at_next("trailing comma");
    }
  }
  // Checked only after the closing brace, so a wrong type or a duplicate inside the object is
  // reported before a missing key. Absent optional fields keep their initial value.
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    if (shape.fields[i].required && !seen[i]) return reading.fail(missing_field(shape.fields[i].key).text);
  }
  return {};
}

// Every field's value by position; an optional one is given as null, never left out.
template <class R>
CursorStatus read_array_form(Reading& reading, R& record, const Shape<R>& shape) {
  const std::string expected = fmt::format("struct {} with {} elements", shape.name, shape.fields.size());
  // At the top of each round i equals the number of values already read, which makes it the length
  // to report. With ["O1","v"] for an option the list ends at i = 2, giving length 2 where 3 are
  // expected.
  for (std::size_t i = 0; i < shape.fields.size(); ++i) {
    if (i == 0) {
      if (reading.cursor.take(']')) return reading.fail(invalid_length(0, expected).text);
    } else {
      auto ended = reading.list_goes_on_or_ends();
      if (!ended) return std::unexpected(std::move(ended.error()));
      if (*ended) return reading.fail(invalid_length(i, expected).text);
    }
    if (auto ok = shape.fields[i].read(reading, record); !ok) return ok;
  }
  // All fields are filled by now, so only the closing bracket is accepted; a further value after a
  // comma ends in the last error below.
  if (reading.cursor.take(']')) return {};
  if (!reading.cursor.peek()) return reading.fail("EOF while parsing a list");
  if (!reading.cursor.take(',')) return reading.fail_at_next("expected `,` or `]`");
  if (reading.cursor.peek() == ']') return reading.fail_at_next("trailing comma");
  return reading.fail_at_next("trailing characters");
}

template <class R>
CursorStatus read_record(Reading& reading, R& record) {
  static constexpr Shape<R> shape = shape_of<R>();
  // Kept in a variable because enter takes the bracket, and the choice of form below still depends
  // on it.
  const auto next = reading.cursor.peek();
  if (!next) return reading.fail("EOF while parsing a value");
  if (*next != '{' && *next != '[') {
    return std::unexpected(reading.cursor.type_error(fmt::format("struct {}", shape.name)));
  }
  if (auto ok = reading.enter(); !ok) return ok;
  auto read = *next == '{' ? read_object_form(reading, record, shape) : read_array_form(reading, record, shape);
  if (!read) return read;
  reading.leave();
  return {};
}

}  // namespace

std::expected<TemplateQuestionSetDefinition, std::string> read_question_set_template(std::string_view text) {
  Reading reading{json::JsonCursor(text)};
  TemplateQuestionSetDefinition definition;
  // The outermost record passes through the same function as the nested ones, so the set itself
  // may also be written as an array.
  if (auto read = read_record(reading, definition); !read) return std::unexpected(read.error().text());
  // A complete record is not enough: anything but whitespace after it makes the whole text fail.
  if (auto end = reading.cursor.finish(); !end) return std::unexpected(end.error().text());
  return definition;
}

}  // namespace fellgrove::question_sets
