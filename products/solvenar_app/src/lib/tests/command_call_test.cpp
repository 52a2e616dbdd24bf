// What a command takes from its arguments besides their JSON types: records read when the
// arguments are taken, secrets moved out of the arguments, and labels that stay one line.

#include <gtest/gtest.h>

#include "commands/command_call.hpp"

namespace solvenar {
namespace {

CommandResult unused(CommandCall&) { return nullptr; }

// A record that must be an object with a "name".
std::string named_record(const nlohmann::json& value) {
  if (!value.is_object()) return "invalid type: " + describe_json_value(value) + ", expected struct Named";
  if (!value.contains("name")) return "missing field `name`";
  return {};
}

constexpr ArgSpec kArgs[] = {{"title", ArgType::Text}, {"record", ArgType::Any, false, named_record},
                             {"password", ArgType::Text}};
const CommandSpec kSpec{.name = "take_record", .args = kArgs, .label = "Take '{title}'", .body = unused};

TEST(CommandCall, ARecordArgumentIsReadWhenTheArgumentsAreTaken) {
  const StateRegistry states;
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
  auto missing = CommandCall::take(kSpec, {{"title", "t"}, {"password", "p"}}, states, nullptr);
  EXPECT_EQ(missing.error(),
            "invalid args `record` for command `take_record`: command take_record missing required key record");
  EXPECT_TRUE(CommandCall::take(kSpec, {{"title", "t"}, {"record", {{"name", 1}}}, {"password", "p"}}, states, nullptr));
}

TEST(CommandCall, ASecretLeavesTheArgumentsAndTheLabelStaysOneLine) {
  const StateRegistry states;
  auto taken = CommandCall::take(kSpec, {{"title", "a\nb\tc"}, {"record", {{"name", 1}}}, {"password", "hunter22"}},
                                 states, nullptr);
  ASSERT_TRUE(taken);
  const fellgrove::SecretString secret = taken->secret_text("password");
  EXPECT_EQ(secret.view(), "hunter22");
  EXPECT_EQ(taken->text("password"), "");
  EXPECT_EQ(taken->secret_text("password").view(), "");
  EXPECT_EQ(taken->label(), "Take 'a\\nb\\tc'");
}

constexpr ArgSpec kFlagArgs[] = {{"blocked", ArgType::Boolean}, {"limit", ArgType::Unsigned, true}};
const CommandSpec kFlagSpec{.name = "set_flag", .args = kFlagArgs, .label = "{blocked?Block|Unblock} member",
                            .body = unused};

TEST(CommandCall, AFlagChoosesItsLabelAndAnUnsignedArgumentRefusesASign) {
  const StateRegistry states;
  EXPECT_EQ(CommandCall::take(kFlagSpec, {{"blocked", true}}, states, nullptr)->label(), "Block member");
  EXPECT_EQ(CommandCall::take(kFlagSpec, {{"blocked", false}}, states, nullptr)->label(), "Unblock member");

  const std::pair<nlohmann::json, std::optional<std::uint64_t>> accepted[] = {
      {nullptr, std::nullopt}, {0, 0}, {7, 7}, {nlohmann::json::parse("18446744073709551615"), UINT64_MAX}};
  for (const auto& [limit, value] : accepted) {
    auto taken = CommandCall::take(kFlagSpec, {{"blocked", true}, {"limit", limit}}, states, nullptr);
    ASSERT_TRUE(taken) << limit;
    EXPECT_EQ(taken->optional_unsigned("limit"), value);
  }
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

}  // namespace
}  // namespace solvenar
