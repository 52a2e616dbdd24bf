#pragma once
// The interview room's defence against guessed codes. A source address that sends
// kWrongCodesPerSource distinct wrong codes is refused for the room's life, whatever it sends
// afterwards; once the addresses together have sent kWrongCodesPerRoom distinct wrong codes,
// every code is refused until the room is restarted. A code counts once per address however
// often it comes (a guest's page keeps polling with what was typed), and a refused address's
// codes count no more, so one device cannot lock out a guest on another. What is kept is
// bounded by the room's limit. No lock of its own: the interview state's lock guards it.

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace solvenar::interview {

inline constexpr std::size_t kWrongCodesPerSource = 5;
inline constexpr std::size_t kWrongCodesPerRoom = 200;

class CodeLockout {
 public:
  // What one wrong code changed.
  struct Change {
    bool source_refused = false;  // this was the address's last allowed wrong code
    bool room_locked = false;     // this was the room's
  };

  // True when the room refuses every code, or every code from `source`.
  bool refuses(std::string_view source) const;
  // Counts `typed_code` (as typed_code_key gives it), refused for `source`.
  Change count_wrong(std::string_view source, const std::string& typed_code);

 private:
  std::map<std::string, std::set<std::string>, std::less<>> wrong_by_source_;
  std::size_t wrong_codes_ = 0;  // distinct codes per address, summed over the addresses
};

}  // namespace solvenar::interview
