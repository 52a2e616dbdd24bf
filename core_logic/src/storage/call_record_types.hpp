#pragma once
// The element types of the API layer's call records: an "APIRequest" and an "APIResponse" for
// every partner call. Nothing in a run reads them back, so the store treats them apart: their
// single inserts commit without waiting for the disk (commit_wait.hpp), the element cache keeps
// no copy of them (a read finds them in the file), and the file keeps only the recent ones
// (call_record_pruning.hpp).

#include <string_view>

namespace fellgrove {

inline constexpr std::string_view kApiRequestType = "APIRequest";
inline constexpr std::string_view kApiResponseType = "APIResponse";

inline bool is_call_record_type(std::string_view element_type) {
  return element_type == kApiRequestType || element_type == kApiResponseType;
}

}  // namespace fellgrove
