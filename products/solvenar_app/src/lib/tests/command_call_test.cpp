// What a command takes from its arguments besides their JSON types: records read when the
// arguments are taken, secrets moved out of the arguments, and labels that stay one line.

#include <gtest/gtest.h>

#include "commands/command_call.hpp"

namespace solvenar {
namespace {

// Fills the body slot of the rows below. These tests stop once the arguments are taken, so it
// never runs.
CommandResult unused(CommandCall&) { return nullptr; }

// A record that must be an object with a "name".
std::string named_record(const nlohmann::json& value) {
  // An empty return accepts the value. Other text is the reason alone; CommandCall::take puts the
  // argument and command names in front of it, as the expected texts below show.
  if (!value.is_object()) return "invalid type: " + describe_json_value(value) + ", expected struct Named";
  if (!value.contains("name")) return "missing field `name`";
  return {};
}

// Each handle serves twice: listed in the row it declares the argument, and passed to a
// CommandCall it reads that argument back with its type.
constexpr TextArg kTitle{"title"};
constexpr AnyArg kRecord{"record", named_record};
constexpr SecretTextArg kPassword{"password"};
constexpr ArgSpec kArgs[] = {kTitle, kRecord, kPassword};
// The braces in the label name an argument whose value is filled in, so title "t" gives "Take
// 't'".
const CommandSpec kSpec{.name = "take_record", .args = kArgs, .label = "Take '{title}'", .body = unused};

TEST(CommandCall, ARecordArgumentIsReadWhenTheArgumentsAreTaken) {
  const StateRegistry states;
  // Each pair holds a record and the full refusal. `title` and `password` stay valid throughout,
  // so the record alone can cause the error.
  const std::pair<nlohmann::json, std::string> refused[] = {
      {nullptr, "invalid args `record` for command `take_record`: invalid type: null, expected struct Named"},
      {"x", "invalid args `record` for command `take_record`: invalid type: string \"x\", expected struct Named"},
      {nlohmann::json::object(), "invalid args `record` for command `take_record`: missing field `name`"},
      // Found values read as the partner records' reading errors write them.
      {3.0, "invalid args `record` for command `take_record`: invalid type: floating point `3.0`, expected struct Named"},
      {"a\nb", "invalid args `record` for command `take_record`: invalid type: string \"a\\nb\", expected struct Named"},
  };
  for (const auto& [record, text] : refused) {
    auto taken = CommandCall::take(kSpec, {{"title", "t"}, {"record", record}, {"password", "p"}}, states, nullptr);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), text);
  }
  // A missing key is not the same as null: null reaches named_record and is refused for its type,
  // while a missing key is refused before that with a text of its own.
  auto missing = CommandCall::take(kSpec, {{"title", "t"}, {"password", "p"}}, states, nullptr);
  EXPECT_EQ(missing.error(),
            "invalid args `record` for command `take_record`: command take_record missing required key record");
  // The reader checks only that "name" is present, so the number 1 passes.
  EXPECT_TRUE(CommandCall::take(kSpec, {{"title", "t"}, {"record", {{"name", 1}}}, {"password", "p"}}, states, nullptr));
}

TEST(CommandCall, ASecretLeavesTheArgumentsAndTheLabelStaysOneLine) {
  const StateRegistry states;
  auto taken = CommandCall::take(kSpec, {{"title", "a\nb\tc"}, {"record", {{"name", 1}}}, {"password", "hunter22"}},
                                 states, nullptr);
  ASSERT_TRUE(taken);
  // Taking the secret empties the arguments' copy, so it can be had once. The order of the next
  // checks matters: they look at what is left behind after this call.
  const fellgrove::SecretString secret = taken->secret(kPassword);
  EXPECT_EQ(secret.view(), "hunter22");
  // A plain text handle with the same key may read a secret's row, which lets the test look at the
  // stored value. It finds an empty string, not a missing argument, and a second secret() gives
  // the same.
  EXPECT_EQ((*taken)[TextArg{kPassword.key}], "");  // the arguments' own copy
  EXPECT_EQ(taken->secret(kPassword).view(), "");
  // The title's real newline and tab come out as a backslash and a letter, so one command cannot
  // spread over several lines of the log.
  EXPECT_EQ(taken->label(), "Take 'a\\nb\\tc'");
}

constexpr BooleanArg kBlocked{"blocked"};
constexpr OptionalUnsignedArg kLimit{"limit"};
constexpr ArgSpec kFlagArgs[] = {kBlocked, kLimit};
// The form {key?A|B} picks A for true and B for false, here "Block member" or "Unblock member".
const CommandSpec kFlagSpec{.name = "set_flag", .args = kFlagArgs, .label = "{blocked?Block|Unblock} member",
                            .body = unused};

TEST(CommandCall, AFlagChoosesItsLabelAndAnUnsignedArgumentRefusesASign) {
  const StateRegistry states;
  // `limit` is left out in these two calls, which an optional argument allows.
  EXPECT_EQ(CommandCall::take(kFlagSpec, {{"blocked", true}}, states, nullptr)->label(), "Block member");
  EXPECT_EQ(CommandCall::take(kFlagSpec, {{"blocked", false}}, states, nullptr)->label(), "Unblock member");

  // The literals 0 and 7 are stored by the JSON library as signed integers and still pass, since
  // only the sign of the value counts. The largest value, 2^64 - 1, is parsed from text so that it
  // is stored as unsigned.
  const std::pair<nlohmann::json, std::optional<std::uint64_t>> accepted[] = {
      {nullptr, std::nullopt}, {0, 0}, {7, 7}, {nlohmann::json::parse("18446744073709551615"), UINT64_MAX}};
  for (const auto& [limit, value] : accepted) {
    auto taken = CommandCall::take(kFlagSpec, {{"blocked", true}, {"limit", limit}}, states, nullptr);
    ASSERT_TRUE(taken) << limit;
    EXPECT_EQ((*taken)[kLimit], value);
  }
  // The two wordings differ on purpose: -1 is an integer outside the range, so its value is
  // invalid, while 12.0 and "7" are of the wrong type. A whole-numbered float is not converted.
  const std::pair<nlohmann::json, std::string> refused[] = {
      {-1, "invalid value: integer `-1`, expected u64"},
      {12.0, "invalid type: floating point `12.0`, expected u64"},
      {"7", "invalid type: string \"7\", expected u64"},
  };
  for (const auto& [limit, text] : refused) {
    auto taken = CommandCall::take(kFlagSpec, {{"blocked", true}, {"limit", limit}}, states, nullptr);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), "invalid args `limit` for command `set_flag`: " + text);
  }
}

// One argument of each kind, read through its handle.
constexpr TextArg kText{"t"};
constexpr IntegerArg kInteger{"i"};
constexpr UnsignedArg kUnsigned{"u"};
constexpr BooleanArg kBoolean{"b"};
constexpr TextListArg kTexts{"tl"};
constexpr IntegerListArg kIntegers{"il"};
constexpr ByteListArg kBytes{"bl"};
constexpr AnyArg kAny{"a"};
constexpr OptionalTextArg kMaybeText{"ot"};
constexpr OptionalIntegerArg kMaybeInteger{"oi"};
constexpr OptionalUnsignedArg kMaybeUnsigned{"ou"};
constexpr OptionalBooleanArg kMaybeBoolean{"ob"};
constexpr OptionalAnyArg kMaybeAny{"oa"};
// The row is the single list of what may be read. Five of its thirteen entries are optional, and
// every_kind() leaves those out unless a test adds them.
constexpr ArgSpec kEveryKind[] = {kText,     kInteger,  kUnsigned, kBoolean,      kTexts,         kIntegers,     kBytes,
                                  kAny,      kMaybeText, kMaybeInteger, kMaybeUnsigned, kMaybeBoolean, kMaybeAny};
const CommandSpec kEveryKindSpec{.name = "read_all", .args = kEveryKind, .body = unused};

// Gives a complete set of valid arguments with `changes` laid over it, so that a test states only
// what differs. For example, {"t": 5} replaces the text by a number and keeps the other seven.
nlohmann::json every_kind(nlohmann::json changes = nlohmann::json::object()) {
  nlohmann::json args = {{"t", "x"},   {"i", -5},           {"u", nlohmann::json::parse("18446744073709551615")},
                         {"b", true},  {"tl", {"a", "b"}},  {"il", {1, -2}},
                         {"bl", {0, 255}}, {"a", {{"k", 1}}}};
  for (const auto& [key, value] : changes.items()) {
    // Null is itself a JSON value to be tested, so leaving a key out needs a marker of its own.
    // Erasing a key that is not there does nothing, which suits the optional ones.
    if (value.is_string() && value == "<missing>") {
      args.erase(key);
    } else {
      args[key] = value;
    }
  }
  return args;
}

TEST(CommandCall, EachHandleReadsItsArgumentAsTheTypeItDeclares) {
  const StateRegistry states;
  // The five optional arguments are given here too, so each of the thirteen handles has a value to
  // read.
  auto taken = CommandCall::take(
      kEveryKindSpec, every_kind({{"ot", "y"}, {"oi", 7}, {"ou", 8}, {"ob", false}, {"oa", {1}}}), states, nullptr);
  ASSERT_TRUE(taken) << taken.error();
  const CommandCall& call = *taken;
  EXPECT_EQ(call[kText], "x");
  EXPECT_EQ(call[kInteger], -5);
  // The full 64 bits must survive; a detour through a signed integer or a double would change this
  // value.
  EXPECT_EQ(call[kUnsigned], UINT64_MAX);
  EXPECT_EQ(call[kBoolean], true);
  EXPECT_EQ(call[kTexts], (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(call[kIntegers], (std::vector<std::int64_t>{1, -2}));
  EXPECT_EQ(call[kBytes], (std::vector<std::uint8_t>{0, 255}));
  EXPECT_EQ(call[kAny], nlohmann::json({{"k", 1}}));
  EXPECT_EQ(call[kMaybeText], "y");
  EXPECT_EQ(call[kMaybeInteger], 7);
  EXPECT_EQ(call[kMaybeUnsigned], 8u);
  // A given false must stay distinct from an absent flag, which reads as nullopt further down.
  EXPECT_EQ(call[kMaybeBoolean], false);
  EXPECT_EQ(call[kMaybeAny], nlohmann::json({1}));

  // A missing optional argument and null read alike.
  for (const nlohmann::json& absent : {nlohmann::json("<missing>"), nlohmann::json(nullptr)}) {
    // Names the absent form in a failure message, since both rounds run the same checks.
    SCOPED_TRACE(absent.dump());
    auto without = CommandCall::take(
        kEveryKindSpec, every_kind({{"ot", absent}, {"oi", absent}, {"ou", absent}, {"ob", absent}, {"oa", absent}}),
        states, nullptr);
    ASSERT_TRUE(without) << without.error();
    EXPECT_EQ((*without)[kMaybeText], std::nullopt);
    EXPECT_EQ((*without)[kMaybeInteger], std::nullopt);
    EXPECT_EQ((*without)[kMaybeUnsigned], std::nullopt);
    EXPECT_EQ((*without)[kMaybeBoolean], std::nullopt);
    // This kind has no nullopt: absence reads as a JSON null, so a body cannot tell a missing key
    // from a null one.
    EXPECT_TRUE((*without)[kMaybeAny].is_null());
  }
}

TEST(CommandCall, AHandleRefusesWhatItsRowWouldRefuseWithTheSameTexts) {
  const StateRegistry states;
  // Each entry changes one argument. The limits are tested one step outside: 9223372036854775808
  // is the largest i64 plus one, and 256 the largest u8 plus one. For a list, the text names the
  // list's key but describes the element that failed, so {"tl": [1]} reports integer `1` and not a
  // sequence.
  const std::pair<nlohmann::json, std::string> refused[] = {
      {{{"t", "<missing>"}}, "`t` for command `read_all`: command read_all missing required key t"},
      {{{"t", nullptr}}, "`t` for command `read_all`: invalid type: null, expected a string"},
      {{{"t", 5}}, "`t` for command `read_all`: invalid type: integer `5`, expected a string"},
      {{{"i", "5"}}, "`i` for command `read_all`: invalid type: string \"5\", expected i64"},
      {{{"i", nlohmann::json::parse("9223372036854775808")}},
       "`i` for command `read_all`: invalid value: integer `9223372036854775808`, expected i64"},
      {{{"u", -1}}, "`u` for command `read_all`: invalid value: integer `-1`, expected u64"},
      {{{"b", 1}}, "`b` for command `read_all`: invalid type: integer `1`, expected a boolean"},
      {{{"tl", "a"}}, "`tl` for command `read_all`: invalid type: string \"a\", expected a sequence"},
      {{{"tl", {1}}}, "`tl` for command `read_all`: invalid type: integer `1`, expected a string"},
      {{{"il", {1.5}}}, "`il` for command `read_all`: invalid type: floating point `1.5`, expected i64"},
      {{{"bl", {256}}}, "`bl` for command `read_all`: invalid value: integer `256`, expected u8"},
      {{{"a", "<missing>"}}, "`a` for command `read_all`: command read_all missing required key a"},
      {{{"ot", 3}}, "`ot` for command `read_all`: invalid type: integer `3`, expected a string"},
      {{{"ou", 1.0}}, "`ou` for command `read_all`: invalid type: floating point `1.0`, expected u64"},
      {{{"ob", "yes"}}, "`ob` for command `read_all`: invalid type: string \"yes\", expected a boolean"},
  };
  for (const auto& [changes, text] : refused) {
    auto taken = CommandCall::take(kEveryKindSpec, every_kind(changes), states, nullptr);
    ASSERT_FALSE(taken) << changes;
    EXPECT_EQ(taken.error(), "invalid args " + text);
  }
}

TEST(CommandCallDeathTest, ReadingAnArgumentTheRowDoesNotDeclareStopsTheProgram) {
  const StateRegistry states;
  auto taken = CommandCall::take(kSpec, {{"title", "t"}, {"record", {{"name", 1}}}, {"password", "p"}}, states, nullptr);
  ASSERT_TRUE(taken);
  CommandCall& call = *taken;
  const char* undeclared_title = "command take_record reads argument title that its row does not declare";
  // Another key, or the declared key with another type or optionality.
  EXPECT_DEATH(call[TextArg{"name"}], "command take_record reads argument name that its row does not declare");
  // The declared key alone is not enough. The row has `title` as required text, so asking for it
  // as optional or as any value stops the program just as an unknown key does.
  EXPECT_DEATH(call[OptionalTextArg{"title"}], undeclared_title);
  EXPECT_DEATH(call[AnyArg{"title"}], undeclared_title);
  EXPECT_DEATH(call.secret(SecretTextArg{"pin"}), "command take_record reads argument pin that its row does not");
  // EXPECT_DEATH runs its statement in a child process, so the call in this process is untouched
  // and the matching handle still reads.
  EXPECT_EQ(call[kTitle], "t");
}

}  // namespace
}  // namespace solvenar
