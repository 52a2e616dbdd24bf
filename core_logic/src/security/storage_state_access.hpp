#pragma once
// The product's element store seen through `ElementStoreAccess`: every call goes straight to the
// `StorageState` member of the same name, or, inside `in_transaction`, to the `StoreTransaction`
// member. Borrowed: the store must outlive the adapter. As safe to share between tasks as the
// store itself (a transaction's access belongs to the task that runs the transaction).

#include "security/store_access.hpp"
#include "storage/storage_state.hpp"
#include "storage/store_transaction.hpp"

namespace fellgrove {

template <class Store>
class ForwardingStoreAccess final : public ElementStoreAccess {
 public:
  explicit ForwardingStoreAccess(Store& storage) : storage_(storage) {}

  Result<std::optional<Element>> get_element(std::string_view id, std::string_view type) override {
    return storage_.get_element(id, type);
  }
  Status insert_element(const Element& element) override { return storage_.insert_element(element); }
  Status update_element(const Element& element) override { return storage_.update_element(element); }
  Status delete_element(std::string_view id, std::string_view type) override {
    return storage_.delete_element(id, type);
  }
  Status cache_element(const Element& element) override { return storage_.cache_element(element); }
  Result<std::vector<Element>> list_elements_by_type(std::string_view type) override {
    return storage_.list_elements_by_type(type);
  }
  Result<std::vector<Element>> list_elements_by_owner_and_type(std::string_view owner, std::string_view type) override {
    return storage_.list_elements_by_owner_and_type(owner, type);
  }
  Result<std::optional<Element>> find_element_by_topic(std::string_view type, std::string_view topic) override {
    return storage_.find_element_by_topic(type, topic);
  }
  Result<std::vector<Element>> find_elements_by_meta(std::string_view type, std::string_view path,
                                                     std::string_view value) override {
    return storage_.find_elements_by_meta(type, path, value);
  }
  Result<std::optional<Element>> find_owned_setting_element(std::string_view owner, std::string_view type,
                                                            std::string_view text) override {
    return storage_.find_owned_setting_element(owner, type, text);
  }
  Result<std::optional<std::string>> get_engine_metadata(std::string_view key) override {
    return storage_.get_engine_metadata(key);
  }
  Status set_engine_metadata(std::string_view key, std::string_view value) override {
    return storage_.set_engine_metadata(key, value);
  }
  Status in_transaction(const std::function<Status(ElementStoreAccess&)>& body) override {
    return storage_.in_transaction([&](StoreTransaction& transaction) {
      ForwardingStoreAccess<StoreTransaction> joined(transaction);
      return body(joined);
    });
  }

 private:
  Store& storage_;
};

using StorageStateAccess = ForwardingStoreAccess<StorageState>;

}  // namespace fellgrove
