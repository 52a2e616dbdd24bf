#pragma once
// Repair of text that was UTF-8 but got decoded as Windows-1252 on the way (for example "Ã©"
// for "é"). A pass re-encodes the text as Windows-1252 bytes and decodes them as UTF-8; it is
// kept only when it lowers the count of typical garbling markers.

#include <cstddef>
#include <string>
#include <string_view>

namespace fellgrove {

std::size_t count_mojibake_markers(std::string_view text);

// At most three accepted passes; text that cannot be re-encoded or decoded stays as it is.
std::string repair_mojibake(std::string_view text);

}  // namespace fellgrove
