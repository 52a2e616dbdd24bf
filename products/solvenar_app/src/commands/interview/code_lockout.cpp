/*
 * Counts distinct wrong codes per source and in total. count_wrong asks refuses first, so neither
 * count can pass its limit.
 */
#include "commands/interview/code_lockout.hpp"

namespace solvenar::interview {

bool CodeLockout::refuses(std::string_view source) const {
  if (wrong_codes_ >= kWrongCodesPerRoom) return true;
  const auto found = wrong_by_source_.find(source);
  return found != wrong_by_source_.end() && found->second.size() >= kWrongCodesPerSource;
}

CodeLockout::Change CodeLockout::count_wrong(std::string_view source, const std::string& typed_code) {
  if (refuses(source)) return {};
  auto found = wrong_by_source_.find(source);
  if (found == wrong_by_source_.end()) found = wrong_by_source_.emplace(std::string(source), std::set<std::string>{}).first;
  if (!found->second.insert(typed_code).second) return {};
  ++wrong_codes_;
  // Equality reports each limit once. If 40 sources send five codes each, the 200th code sets both
  // flags.
  return {.source_refused = found->second.size() == kWrongCodesPerSource, .room_locked = wrong_codes_ == kWrongCodesPerRoom};
}

}  // namespace solvenar::interview
