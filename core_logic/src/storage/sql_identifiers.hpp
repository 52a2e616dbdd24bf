#pragma once
// How the store writes names into SQL: `quote_identifier` for table and exposed column names,
// `sanitize_identifier` for the names it derives from element types and attributes, and
// `sql_log_label`, the one-line short form of a statement used in timing lines. Pure functions.

#include <string>
#include <string_view>

namespace fellgrove {

// The name inside double quotes, each double quote in it doubled.
std::string quote_identifier(std::string_view name);

// ASCII lower-case letters, digits and single underscores; never empty, never starting with a
// digit ("UserSetting" gives "user_setting", "2fa" gives "x_2fa", "---" gives "x").
std::string sanitize_identifier(std::string_view name);

// The statement on one line (white-space runs become single blanks), cut to at most 96 bytes on a
// character boundary with "..." appended when longer.
std::string sql_log_label(std::string_view sql);

}  // namespace fellgrove
