#pragma once
// Typed argument handles: a command argument's key and JSON type, written once. A row lists its
// arguments as handles (each converts to the `ArgSpec` the dispatcher checks when it takes the
// arguments), and the body reads an argument through the same handle, `call[kCohort]`, getting
// the C++ type the handle declares:
//
//   handle                  reads as                   absent or null
//   TextArg                 const std::string&         refused when taken
//   IntegerArg              std::int64_t               refused when taken
//   UnsignedArg             std::uint64_t              refused when taken
//   BooleanArg              bool                       refused when taken
//   TextListArg             std::vector<std::string>   refused when taken
//   IntegerListArg          std::vector<std::int64_t>  refused when taken
//   ByteListArg             std::vector<std::uint8_t>  refused when taken
//   AnyArg                  const nlohmann::json&      null (a required one must be present)
//   Optional...Arg          std::optional<...>         nullopt
//   SecretTextArg           read only by CommandCall::secret: moved into a wiping buffer
//
// A call reads only the handles its row declares (same key, type and optionality); reading any
// other is a programming error that stops the program with the command's and the argument's
// names, so the command's own tests find it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_spec.hpp"

namespace solvenar {

template <ArgType Type, bool Optional = false>
struct Arg {
  std::string_view key{};  // camelCase, as the page sends it
  ArgReader read = nullptr;

  constexpr operator ArgSpec() const { return {key, Type, Optional, read}; }
  // The same argument where another command may leave it out.
  constexpr Arg<Type, true> optional_form() const { return {key, read}; }
};

using TextArg = Arg<ArgType::Text>;
using IntegerArg = Arg<ArgType::Integer>;
using UnsignedArg = Arg<ArgType::Unsigned>;
using BooleanArg = Arg<ArgType::Boolean>;
using AnyArg = Arg<ArgType::Any>;
using TextListArg = Arg<ArgType::TextList>;
using IntegerListArg = Arg<ArgType::IntegerList>;
using ByteListArg = Arg<ArgType::ByteList>;
using OptionalTextArg = Arg<ArgType::Text, true>;
using OptionalIntegerArg = Arg<ArgType::Integer, true>;
using OptionalUnsignedArg = Arg<ArgType::Unsigned, true>;
using OptionalBooleanArg = Arg<ArgType::Boolean, true>;
using OptionalAnyArg = Arg<ArgType::Any, true>;

// A required text that is a secret (a password, a PIN): never read as a plain text.
struct SecretTextArg {
  std::string_view key{};

  constexpr operator ArgSpec() const { return {key, ArgType::Text}; }
};

// The session token every protected command declares; the dispatcher's session check reads it.
inline constexpr TextArg kSessionToken{"sessionToken"};
// The arguments of a protected command that takes nothing else.
inline constexpr ArgSpec kSessionOnlyArgs[] = {kSessionToken};

namespace detail {

// How a value that passed its type check reads as C++.
template <ArgType Type>
struct ArgValue;

template <>
struct ArgValue<ArgType::Text> {
  using Value = std::string;
  static const std::string& read(const nlohmann::json& v) { return v.get_ref<const std::string&>(); }
};
template <>
struct ArgValue<ArgType::Integer> {
  using Value = std::int64_t;
  static std::int64_t read(const nlohmann::json& v) { return v.get<std::int64_t>(); }
};
template <>
struct ArgValue<ArgType::Unsigned> {
  using Value = std::uint64_t;
  static std::uint64_t read(const nlohmann::json& v) { return v.get<std::uint64_t>(); }
};
template <>
struct ArgValue<ArgType::Boolean> {
  using Value = bool;
  static bool read(const nlohmann::json& v) { return v.get<bool>(); }
};
template <>
struct ArgValue<ArgType::Any> {
  static const nlohmann::json& read(const nlohmann::json& v) { return v; }
};
template <>
struct ArgValue<ArgType::TextList> {
  using Value = std::vector<std::string>;
  static Value read(const nlohmann::json& v) { return v.get<Value>(); }
};
template <>
struct ArgValue<ArgType::IntegerList> {
  using Value = std::vector<std::int64_t>;
  static Value read(const nlohmann::json& v) { return v.get<Value>(); }
};
template <>
struct ArgValue<ArgType::ByteList> {
  using Value = std::vector<std::uint8_t>;
  static Value read(const nlohmann::json& v) {
    Value bytes;
    bytes.reserve(v.size());
    for (const auto& number : v) bytes.push_back(static_cast<std::uint8_t>(number.get<std::int64_t>()));
    return bytes;
  }
};

}  // namespace detail

}  // namespace solvenar
