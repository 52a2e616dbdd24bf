// A plain run of JSON string text ends exactly at the first quotation mark, backslash, control
// character or byte past ASCII, wherever it stands in the text and whatever the text's length.
#include "support/json_string_runs.hpp"

#include <string>

#include <gtest/gtest.h>

namespace fellgrove::json {
namespace {

TEST(JsonStringRuns, EndAtTheFirstByteThatIsNotPlain) {
  const char enders[] = {'"', '\\', '\0', '\x01', '\x1F', '\x80', '\xC3', '\xFF'};
  for (std::size_t length = 0; length <= 40; ++length) {
    const std::string plain(length, 'a');
    EXPECT_EQ(plain_run_end(plain.data(), plain.data() + length), plain.data() + length) << length;
    for (std::size_t at = 0; at < length; ++at) {
      for (char ender : enders) {
        std::string text = plain;
        text[at] = ender;
        if (at + 1 < length) text[length - 1] = '"';  // a later ender changes nothing
        EXPECT_EQ(plain_run_end(text.data(), text.data() + length) - text.data(), static_cast<std::ptrdiff_t>(at))
            << "length " << length << ", byte " << int(static_cast<unsigned char>(ender)) << " at " << at;
      }
    }
  }
}

TEST(JsonStringRuns, KeepEveryOtherAsciiByte) {
  std::string plain;
  for (int byte = 0x20; byte < 0x80; ++byte) {
    if (byte != '"' && byte != '\\') plain += static_cast<char>(byte);
  }
  EXPECT_EQ(plain_run_end(plain.data(), plain.data() + plain.size()), plain.data() + plain.size());
}

}  // namespace
}  // namespace fellgrove::json
