#pragma once
// Reads the JSON body of a command call. The result and the errors are those of the general JSON
// reader; long plain texts (a recorded voice note as a data URL, say) are lifted out and copied
// whole instead of going through the reader a character at a time, which is where the time of a
// large argument went. The body is taken over: the longest lifted text keeps the body's own buffer
// (moved into place, not copied), so a large argument is held once, not twice.

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace solvenar {

std::expected<nlohmann::json, std::string> parse_call_body(std::string text);

}  // namespace solvenar
