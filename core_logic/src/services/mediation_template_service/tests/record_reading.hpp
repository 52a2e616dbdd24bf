#pragma once
// Helpers for the record tests: read one record of the mediation JSON forms from a JSON text,
// and tables of texts with the reading error each gives.

#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/record_codec.hpp"

namespace fellgrove::mediation::testing {

// The reading error's text, or "<read>" when the text read.
template <class R>
std::string error_of(std::string_view text) {
  auto read = records::read_record_value<R>(nlohmann::json::parse(text));
  return read ? std::string("<read>") : read.error().text;
}

template <class R>
R must_read(std::string_view text) {
  auto result = records::read_record_value<R>(nlohmann::json::parse(text));
  EXPECT_TRUE(result.has_value()) << text << " -> " << (result ? "" : result.error().text);
  return result ? std::move(*result) : R{};
}

struct ErrorCase {
  std::string_view json;
  std::string_view error;
};

template <class R>
void expect_errors(std::initializer_list<ErrorCase> cases) {
  for (const auto& c : cases) EXPECT_EQ(error_of<R>(c.json), c.error) << c.json;
}

}  // namespace fellgrove::mediation::testing
