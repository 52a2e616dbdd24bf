#pragma once
// Reading the attributes of a stored setting straight from its opened envelope text, in one pass
// and without building a JSON document (see element/payload_members.hpp: the answer is the one a
// full parse gives). A reading may ask for some of the seven attributes only; the others are
// left empty, though the whole text is still checked. Pure; safe from any thread.

#include <array>
#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fellgrove {

// Attributes by their place in the type's list (0 the name ... 6 the choices).
using SettingAttributeSet = std::bitset<7>;
inline constexpr SettingAttributeSet kEverySettingAttribute{0b1111111};

struct SettingPayloadFields {
  // The first six attributes in the type's order, where the payload holds them as texts.
  std::array<std::optional<std::string>, 6> texts;
  // The seventh, where it is an array: its text items in order (other items left out).
  std::optional<std::vector<std::string>> choices;
};

// `names` are the type's seven attribute names in order. Nothing when the text is no JSON or
// its payload is no object.
std::optional<SettingPayloadFields> read_setting_payload(std::string_view envelope_text,
                                                         const std::array<std::string, 7>& names,
                                                         SettingAttributeSet wanted = kEverySettingAttribute);

}  // namespace fellgrove
