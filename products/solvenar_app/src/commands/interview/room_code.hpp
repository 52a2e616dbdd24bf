#pragma once
// The room code: the only credential of an interview room. Drawn from the operating system's
// random source (uniform over 000000..999999) and compared in constant time, so neither the
// clock nor the timing of replies tells a guest anything about it. Pure functions apart from
// the random draw; safe from any thread.

#include <string>
#include <string_view>

#include "support/core_error.hpp"

namespace solvenar::interview {

// Six decimal digits, leading zeros kept.
fellgrove::Result<std::string> new_room_code();

// True when `given`, without leading and trailing white space, equals `code` (ASCII letters
// compared without regard to case). The time taken depends on the lengths only.
bool room_code_equals(std::string_view given, std::string_view code);

// The form in which typed codes that room_code_equals treats alike are one: without leading and
// trailing white space, ASCII letters in lower case, at most 64 bytes (longer texts can never
// match a code).
std::string typed_code_key(std::string_view given);

}  // namespace solvenar::interview
