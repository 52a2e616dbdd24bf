#pragma once
// The canonical words of a content report: its reason (a blank reason is "review") and the kind
// of content it targets, matched after trimming and lower-casing the ASCII letters. Anything
// else is a Validation error and no report is sent. Pure; safe from any thread.

#include <string_view>

#include "support/core_error.hpp"

namespace fellgrove::wordpress {

Result<std::string_view> normalize_report_reason(std::string_view reason);
Result<std::string_view> normalize_report_target_kind(std::string_view target_kind);

}  // namespace fellgrove::wordpress
