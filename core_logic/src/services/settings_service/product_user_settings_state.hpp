#pragma once
// The managed state "productUserSettingsState": the product's own user-setting definitions
// (fixed at start) and the per-user locks that serialise one user's settings syncs and writes,
// so two passes cannot both create a setting the user lacks. Lives as long as the program;
// safe to share between command tasks.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "services/settings_service/user_setting_definition.hpp"

namespace fellgrove {

class UserSettingsLocks {
 public:
  // Holds one user's lock for its lifetime.
  class Held {
   public:
    explicit Held(std::shared_ptr<std::mutex> mutex) : mutex_(std::move(mutex)), lock_(*mutex_) {}

   private:
    std::shared_ptr<std::mutex> mutex_;
    std::unique_lock<std::mutex> lock_;
  };

  // Blocks until no other holder of `user_id`'s lock remains. Not re-entrant.
  Held lock(std::string_view user_id);

 private:
  std::mutex map_mutex_;
  std::unordered_map<std::string, std::weak_ptr<std::mutex>> by_user_;
};

struct ProductUserSettingsState {
  explicit ProductUserSettingsState(std::vector<UserSettingDefinition> product_definitions = {})
      : definitions(std::move(product_definitions)) {}

  const std::vector<UserSettingDefinition> definitions;
  UserSettingsLocks locks;
};

}  // namespace fellgrove
