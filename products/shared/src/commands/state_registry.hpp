#pragma once
// The managed state objects, each registered once under the key by which commands take it
// ("storageState", "logState", ...), and the program's configuration as the setup step read it.
// Registration happens only during the setup step, before any command runs; afterwards the
// registry is only read, so lookups need no lock.

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "config/configuration.hpp"

namespace solvenar {

class StateRegistry {
 public:
  template <class T>
  void manage(std::string key, std::shared_ptr<T> state) {
    entries_.push_back({std::move(key), std::type_index(typeid(T)), std::move(state)});
  }

  // The object under `key` when it was registered with type T; null otherwise.
  template <class T>
  std::shared_ptr<T> find(std::string_view key) const {
    for (const auto& e : entries_) {
      if (e.key == key && e.type == std::type_index(typeid(T))) return std::static_pointer_cast<T>(e.object);
    }
    return nullptr;
  }

  bool contains(std::string_view key) const {
    for (const auto& e : entries_) {
      if (e.key == key) return true;
    }
    return false;
  }

  std::shared_ptr<void> find_any(std::string_view key) const {
    for (const auto& e : entries_) {
      if (e.key == key) return e.object;
    }
    return nullptr;
  }

  // The configuration the setup step read; the compiled defaults when none was given.
  void set_configuration(fellgrove::Configuration configuration) {
    configuration_ = std::make_shared<const fellgrove::Configuration>(std::move(configuration));
  }
  const fellgrove::Configuration& configuration() const { return *configuration_; }

  // Something that must last as long as the states without being one (the product folder's lock).
  void keep(std::shared_ptr<void> held) { kept_.push_back(std::move(held)); }

  // Keys in order of registration.
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (const auto& e : entries_) out.push_back(e.key);
    return out;
  }

 private:
  struct Entry {
    std::string key;
    std::type_index type;
    std::shared_ptr<void> object;
  };
  std::vector<Entry> entries_;
  std::vector<std::shared_ptr<void>> kept_;
  std::shared_ptr<const fellgrove::Configuration> configuration_ = std::make_shared<const fellgrove::Configuration>();
};

}  // namespace solvenar
