#include "services/settings_service/product_user_settings_state.hpp"

namespace fellgrove {

UserSettingsLocks::Held UserSettingsLocks::lock(std::string_view user_id) {
  std::shared_ptr<std::mutex> mutex;
  {
    std::lock_guard guard(map_mutex_);
    // Entries of users whose lock nobody holds any more are dropped, so the map stays small.
    std::erase_if(by_user_, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = by_user_[std::string(user_id)];
    mutex = slot.lock();
    if (!mutex) {
      mutex = std::make_shared<std::mutex>();
      slot = mutex;
    }
  }
  return Held(std::move(mutex));
}

}  // namespace fellgrove
