#pragma once
// A small INI reader for "app.ini". Dialect: "[Section]" headers; "key = value" lines ("=" or
// ":" separates); blank lines and lines starting with ";" or "#" are ignored; names and values
// are trimmed; a value may be wrapped in double or single quotes (kept verbatim inside, blanks
// included) and backslash escapes are understood in values (\\ \" \' \n \r \t \0 \; \# \= \:
// and \xHH..). Section and key names are case-sensitive; a repeated key keeps its last value.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "support/core_error.hpp"

namespace fellgrove {

class IniDocument {
 public:
  // The value of `key` in `section`, or nothing when either is missing.
  std::optional<std::string_view> get(std::string_view section, std::string_view key) const;
  bool has_section(std::string_view section) const;

  void add_section(std::string section);
  void set(std::string section, std::string key, std::string value);

 private:
  std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> sections_;
};

// Parses INI text (a leading UTF-8 byte-order mark is skipped; the rest must be valid UTF-8).
// Errors are Validation errors naming the line.
Result<IniDocument> parse_ini(std::string_view text);

}  // namespace fellgrove
