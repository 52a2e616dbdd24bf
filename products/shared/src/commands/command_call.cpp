/*
 * Turns a command's raw JSON arguments into values its body can read without checking them again.
 * `take` collects the managed states first, then checks the declared arguments, and the first
 * failure ends it with an error text. Typed reads and `secret` go through `declared`, which ties
 * them to the command's row, while `label` looks its keys up directly. The call keeps plain
 * pointers to the spec, the registry and the shell, so these must outlive it; it owns the
 * arguments and shares ownership of the states.
 */
#include "commands/command_call.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "commands/command_label.hpp"
#include "support/reading_errors.hpp"
#include "support/json_integer.hpp"
#include "support/text.hpp"

namespace solvenar {
namespace {

// Static because `arg` returns a reference, which must stay valid after the lookup ends.
const nlohmann::json& null_json() {
  static const nlohmann::json value = nullptr;
  return value;
}


std::string expected_item(const nlohmann::json& item, std::string_view what) {
  return fmt::format("invalid type: {}, expected {}", describe_json_value(item), what);
}

bool is_i64(const nlohmann::json& v) { return fellgrove::json_integer<std::int64_t>(v).has_value(); }

// Empty when `v` has the type; otherwise the reader's message.
std::string type_problem(const nlohmann::json& v, ArgType type) {
  auto expected = [&](std::string_view what) { return fmt::format("invalid type: {}, expected {}", describe_json_value(v), what); };
  switch (type) {
    case ArgType::Any: return {};
    case ArgType::Text: return v.is_string() ? std::string() : expected("a string");
    case ArgType::Boolean: return v.is_boolean() ? std::string() : expected("a boolean");
    case ArgType::Integer:
      if (is_i64(v)) return {};
      // An integer of the wrong range is an "invalid value", another kind an "invalid type":
      // 9223372036854775808 is stored as unsigned and does not fit i64, while "5" in quotes is a
      // string.
      if (v.is_number_unsigned()) return fmt::format("invalid value: {}, expected i64", describe_json_value(v));
      return expected("i64");
    case ArgType::Unsigned:
      if (fellgrove::json_integer<std::uint64_t>(v)) return {};
      // True for negative integers too, so -1 is reported as an invalid value and 1.5 as an
      // invalid type.
      if (v.is_number_integer()) return fmt::format("invalid value: {}, expected u64", describe_json_value(v));
      return expected("u64");
    case ArgType::TextList:
    case ArgType::IntegerList:
    case ArgType::ByteList: {
      if (!v.is_array()) return expected("a sequence");
      // The first bad item decides the message, which describes that item and not the list; an
      // empty list passes.
      for (const auto& item : v) {
        if (type == ArgType::TextList && !item.is_string()) return expected_item(item, "a string");
        if (type == ArgType::IntegerList && !is_i64(item)) return expected_item(item, "i64");
        if (type == ArgType::ByteList) {
          if (!item.is_number_integer()) return expected_item(item, "u8");
          if (!fellgrove::json_integer<std::uint8_t>(item))
            return fmt::format("invalid value: {}, expected u8", describe_json_value(item));
        }
      }
      return {};
    }
  }
  return {};
}

}  // namespace

std::string describe_json_value(const nlohmann::json& v) { return fellgrove::found_text(v); }

std::string missing_arg_text(std::string_view command, std::string_view key) {
  return wrong_arg_text(command, key, fmt::format("command {} missing required key {}", command, key));
}

std::string wrong_arg_text(std::string_view command, std::string_view key, std::string_view reader_message) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reader_message);
}

std::string missing_state_text(std::string_view command, std::string_view key) {
  return fmt::format("state not managed for field `{}` on command `{}`", key, command);
}

std::expected<CommandCall, std::string> CommandCall::take(const CommandSpec& spec, nlohmann::json args,
                                                          const StateRegistry& states, ShellHandle* shell) {
  CommandCall call;
  call.spec_ = &spec;
  call.registry_ = &states;
  call.shell_ = shell;
  for (std::string_view key : spec.states) {
    auto object = states.find_any(key);
    // Only presence is checked here; the type is checked when the body calls `state<T>`.
    if (!object) return std::unexpected(missing_state_text(spec.name, key));
    call.states_.emplace_back(key, std::move(object));
  }
  // Lets a command without required arguments be called with no arguments at all.
  if (args.is_null()) args = nlohmann::json::object();
  for (const ArgSpec& a : spec.args) {
    const nlohmann::json* v = nullptr;
    if (args.is_object()) {
      auto it = args.find(a.key);
      if (it != args.end()) v = &*it;
    }
    if (v == nullptr || v->is_null()) {
      if (a.optional) continue;
      // A required argument that is present but null goes on to the type check: Text answers
      // "invalid type: null, expected a string", Any accepts it.
      if (v == nullptr) return std::unexpected(missing_arg_text(spec.name, a.key));
    }
    if (std::string problem = type_problem(*v, a.type); !problem.empty())
      return std::unexpected(wrong_arg_text(spec.name, a.key, problem));
    if (a.read != nullptr) {
      if (std::string problem = a.read(*v); !problem.empty())
        return std::unexpected(wrong_arg_text(spec.name, a.key, problem));
    }
  }
  // Moved only after the loop, because `v` points into `args`.
  call.args_ = std::move(args);
  return call;
}

const nlohmann::json& CommandCall::arg(std::string_view key) const {
  if (args_.is_object()) {
    auto it = args_.find(key);
    if (it != args_.end()) return *it;
  }
  return null_json();
}

const nlohmann::json& CommandCall::declared(const ArgSpec& handle) const {
  for (const ArgSpec& a : spec_->args) {
    // Optionality counts too: a required handle on an optional argument could meet a null that
    // `take` let through.
    if (a.key == handle.key && a.type == handle.type && a.optional == handle.optional) return arg(handle.key);
  }
  // A body that reads what its row does not take would read a value nobody checked.
  std::fprintf(stderr, "command %.*s reads argument %.*s that its row does not declare\n",
               static_cast<int>(spec_->name.size()), spec_->name.data(), static_cast<int>(handle.key.size()),
               handle.key.data());
  std::abort();
}

fellgrove::SecretString CommandCall::secret(const SecretTextArg& handle) {
  // Called only for its check; the value is fetched again below because it must be changed in
  // place.
  declared(handle);
  if (!args_.is_object()) return {};
  auto it = args_.find(handle.key);
  if (it == args_.end() || !it->is_string()) return {};
  auto& text = it->get_ref<std::string&>();
  fellgrove::SecretString secret(text);
  // Wipe before `clear`, which sets the size to 0 and would leave nothing to overwrite.
  fellgrove::secure_wipe(text.data(), text.size());
  text.clear();
  return secret;
}

std::string CommandCall::label() const {
  std::string out;
  read_command_label(
      spec_->label, [&](std::string_view text) { out += text; },
      [&](const LabelPlaceholder& placeholder) {
        const auto& v = arg(placeholder.key);
        if (placeholder.choice) {
          // Only a true boolean picks the first text; false, null and an absent argument pick the
          // second.
          out += v.is_boolean() && v.get<bool>() ? placeholder.if_true : placeholder.if_false;
        } else if (v.is_string()) {
          // Outside text: one log line stays one line.
          out += fellgrove::text::escape_control_chars(v.get_ref<const std::string&>());
        } else if (v.is_number_integer()) {
          // Other values, such as null, a fraction or a list, add nothing to the label.
          out += v.dump();  // decimal, a minus sign before a negative number
        }
      });
  return out;
}

}  // namespace solvenar
