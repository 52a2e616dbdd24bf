#pragma once
// Reading the seven attributes of a stored setting straight from its opened envelope text, in
// one pass and without building a JSON document: a listing opens every setting of the user, and
// the document it would build is thrown away at once. The answer is the one a full parse gives:
// the payload is "it" of the envelope (the last "it" when it is repeated) or else the whole
// object; of repeated members the last counts; a text with a NUL byte, nesting deeper than the
// JSON limit, or no valid JSON reads as nothing. Pure; safe from any thread.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fellgrove {

struct SettingPayloadFields {
  // The first six attributes in the type's order, where the payload holds them as texts.
  std::array<std::optional<std::string>, 6> texts;
  // The seventh, where it is an array: its text items in order (other items left out).
  std::optional<std::vector<std::string>> choices;
};

// `names` are the type's seven attribute names in order. Nothing when the text is no JSON or
// its payload is no object.
std::optional<SettingPayloadFields> read_setting_payload(std::string_view envelope_text,
                                                         const std::array<std::string, 7>& names);

}  // namespace fellgrove
