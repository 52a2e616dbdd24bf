#pragma once
// Helpers for the record tests: read a record from JSON text, write one back.

#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "journey/records/record_codec.hpp"

namespace fellgrove::journey::testing {

template <class R>
std::expected<R, ReadingError> read_text(std::string_view json_text) {
  return journey_dto_from_value<R>(nlohmann::json::parse(json_text));
}

// The reading error's text, or "<read>" when the text read.
template <class R>
std::string error_of(std::string_view json_text) {
  auto result = read_text<R>(json_text);
  return result ? std::string("<read>") : result.error().text;
}

template <class R>
R must_read(std::string_view json_text) {
  auto result = read_text<R>(json_text);
  EXPECT_TRUE(result.has_value()) << json_text << " -> " << (result ? "" : result.error().text);
  return result ? std::move(*result) : R{};
}

// Reads and writes back: the reply step's text.
template <class R>
std::string round_trip(std::string_view json_text) {
  return to_json_reply(must_read<R>(json_text));
}

// `base` (a JSON object text) with `key` set to the JSON text `value`, or removed when `value`
// is empty.
inline std::string with_key(std::string_view base, std::string_view key, std::string_view value) {
  auto object = nlohmann::json::parse(base);
  if (value.empty()) {
    object.erase(std::string(key));
  } else {
    object[std::string(key)] = nlohmann::json::parse(value);
  }
  return object.dump();
}

// A table row: input text and the expected reading error (or "<read>").
struct ErrorCase {
  std::string_view json;
  std::string_view expected;
};

template <class R>
void expect_errors(std::initializer_list<ErrorCase> cases) {
  for (const auto& c : cases) EXPECT_EQ(error_of<R>(c.json), c.expected) << c.json;
}

// A table row: one key of a base record set to a JSON text, and the expected reading error.
struct KeyErrorCase {
  std::string_view key, value, error;
};

// Each case reads `base` (a JSON object text) with its key set to its value.
template <class R>
void expect_key_errors(std::string_view base, std::initializer_list<KeyErrorCase> cases) {
  for (const auto& c : cases) EXPECT_EQ(error_of<R>(with_key(base, c.key, c.value)), c.error) << c.key;
}

// Each key of `base` (a JSON object text) is required: without it the record names it missing.
template <class R>
void expect_each_key_required(std::string_view base, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    EXPECT_EQ(error_of<R>(with_key(base, key, "")), "missing field `" + std::string(key) + "`") << key;
  }
}

}  // namespace fellgrove::journey::testing
