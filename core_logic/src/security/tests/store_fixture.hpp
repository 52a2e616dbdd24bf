#pragma once
// Test fixtures over the real element store: a product store in a fresh temporary folder, and a
// wrapper that lets one operation fail with a chosen error so error paths can be pinned.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "storage/storage_state.hpp"
#include "support/random.hpp"

namespace fellgrove::testing {

// A memory-backed folder when the machine has one: the store syncs every table it creates,
// which on a disk makes opening a fresh store take seconds.
inline std::filesystem::path scratch_root() {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

// A store with the product's dimensions, opened in its own temporary folder under `root`
// (removed at the end).
class TempStore {
 public:
  explicit TempStore(const std::filesystem::path& root = scratch_root())
      : dir_(root / ("accounts-test-" + *random::new_uuid_v4())),
        storage_(make(dir_)) {}
  ~TempStore() {
    storage_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TempStore(const TempStore&) = delete;
  TempStore& operator=(const TempStore&) = delete;

  StorageState& storage() { return *storage_; }
  ElementStoreAccess& access() { return *storage_; }

 private:
  static std::unique_ptr<StorageState> make(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    std::set<std::string> dims{"users", "settings", "iam", "apis", "content", "veyrith", "orlendel"};
    auto storage = std::make_unique<StorageState>(dir, std::nullopt, dims, StoreTypes{});
    if (auto opened = storage->initialize_storage(); !opened) {
      throw std::runtime_error(fmt_core_error(opened.error()));
    }
    return storage;
  }

  std::filesystem::path dir_;
  std::unique_ptr<StorageState> storage_;
};

// Forwards to `inner` except where `refuse` answers an error for an operation ("get", "insert",
// "update", "delete", "cache", "list_by_type", "list_by_owner" (both listings by owner),
// "find_by_topic" (both finds by topic), "find_by_meta", "find_setting", "get_meta", "set_meta");
// `element` is the written element, when there is one.
class FaultyStore final : public ElementStoreAccess {
 public:
  using Refuse = std::function<std::optional<CoreError>(std::string_view op, const Element* element)>;
  FaultyStore(ElementStoreAccess& inner, Refuse refuse) : inner_(inner), refuse_(std::move(refuse)) {}

  Result<std::optional<Element>> get_element(std::string_view id, std::string_view type) override {
    if (auto e = refuse_("get", nullptr)) return fail(*e);
    return inner_.get_element(id, type);
  }
  Status insert_element(const Element& element) override {
    if (auto e = refuse_("insert", &element)) return fail(*e);
    return inner_.insert_element(element);
  }
  Status update_element(const Element& element) override {
    if (auto e = refuse_("update", &element)) return fail(*e);
    return inner_.update_element(element);
  }
  Status delete_element(std::string_view id, std::string_view type) override {
    if (auto e = refuse_("delete", nullptr)) return fail(*e);
    return inner_.delete_element(id, type);
  }
  Status cache_element(const Element& element) override {
    if (auto e = refuse_("cache", &element)) return fail(*e);
    return inner_.cache_element(element);
  }
  Result<std::vector<Element>> list_elements_by_type(std::string_view type) override {
    if (auto e = refuse_("list_by_type", nullptr)) return fail(*e);
    return inner_.list_elements_by_type(type);
  }
  Result<std::vector<Element>> list_elements_by_owner_and_type(std::string_view owner, std::string_view type) override {
    if (auto e = refuse_("list_by_owner", nullptr)) return fail(*e);
    return inner_.list_elements_by_owner_and_type(owner, type);
  }
  Result<std::vector<Element>> list_element_blobs_by_owner_and_type(std::string_view owner,
                                                                    std::string_view type) override {
    if (auto e = refuse_("list_by_owner", nullptr)) return fail(*e);
    return inner_.list_element_blobs_by_owner_and_type(owner, type);
  }
  Result<std::optional<Element>> find_element_by_topic(std::string_view type, std::string_view topic) override {
    if (auto e = refuse_("find_by_topic", nullptr)) return fail(*e);
    return inner_.find_element_by_topic(type, topic);
  }
  Result<std::optional<Element>> find_owned_element_by_topic(std::string_view owner, std::string_view type,
                                                             std::string_view topic) override {
    if (auto e = refuse_("find_by_topic", nullptr)) return fail(*e);
    return inner_.find_owned_element_by_topic(owner, type, topic);
  }
  Result<std::vector<Element>> find_elements_by_meta(std::string_view type, std::string_view path,
                                                     std::string_view value) override {
    if (auto e = refuse_("find_by_meta", nullptr)) return fail(*e);
    return inner_.find_elements_by_meta(type, path, value);
  }
  Result<std::optional<Element>> find_owned_setting_element(std::string_view owner, std::string_view type,
                                                            std::string_view text) override {
    if (auto e = refuse_("find_setting", nullptr)) return fail(*e);
    return inner_.find_owned_setting_element(owner, type, text);
  }
  Result<std::optional<std::string>> get_engine_metadata(std::string_view key) override {
    if (auto e = refuse_("get_meta", nullptr)) return fail(*e);
    return inner_.get_engine_metadata(key);
  }
  Status set_engine_metadata(std::string_view key, std::string_view value) override {
    if (auto e = refuse_("set_meta", nullptr)) return fail(*e);
    return inner_.set_engine_metadata(key, value);
  }
  // The transaction's calls are refused by the same rule.
  Status in_transaction(const std::function<Status(ElementStoreAccess&)>& body) override {
    return inner_.in_transaction([&](ElementStoreAccess& joined) {
      FaultyStore faulty(joined, refuse_);
      return body(faulty);
    });
  }

 private:
  ElementStoreAccess& inner_;
  Refuse refuse_;
};

// A result as a failed expectation shows it: "(success)" or the error's text.
inline std::string error_text(const auto& result) {
  return result ? std::string("(success)") : fmt_core_error(result.error());
}

}  // namespace fellgrove::testing
