// The envelope member reader on any bytes: it must read exactly what a full parse of the text
// shows (the same members, or nothing for both).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/payload_members_by_parse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::string_view kNames[] = {"SettingName", "SettingValue", "SettingChoices", "it", "expires_at"};
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (fellgrove::testing::payload_members_by_reader(text, kNames) !=
      fellgrove::testing::payload_members_by_parse(text, kNames)) {
    std::abort();
  }
  return 0;
}
