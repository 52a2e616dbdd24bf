#pragma once
// One immediate transaction on the store's default connection, as `StorageState::in_transaction`
// hands it to its body: the store's `ElementStoreAccess` operations (and a few more) of the same
// names and texts, run on the held connection. Reads see the transaction's own writes (the
// element cache answers only for elements the transaction has not touched); the cache takes
// those writes when it commits.
// Lives only while the body runs, on the body's thread.
//
// SQLite may undo a transaction by itself after a failed statement (a full disk, for one); from
// then on every call fails with that statement's error instead of writing outside the
// transaction, and so does the commit.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "element/element.hpp"
#include "storage/element_cache.hpp"
#include "storage/element_store_access.hpp"
#include "storage/store_connection.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

class StorageState;

// A transaction body written for the transaction type `Transaction` itself rather than for
// `ElementStoreAccess` (such a body takes `Transaction&` and cannot take the interface).
template <class Body, class Transaction>
concept OwnTransactionBody =
    std::is_invocable_r_v<Status, Body&, Transaction&> && !std::is_invocable_v<Body&, ElementStoreAccess&>;

class StoreTransaction final : public ElementStoreAccess {
 public:
  StoreTransaction(const StoreTransaction&) = delete;
  StoreTransaction& operator=(const StoreTransaction&) = delete;

  Result<std::optional<Element>> get_element(std::string_view element_id, std::string_view element_type) override;
  Status insert_element(const Element& element) override;
  Status update_element(const Element& element) override;
  Status delete_element(std::string_view element_id, std::string_view element_type) override;
  Status cache_element(const Element& element) override;

  Result<std::vector<Element>> list_elements_by_type(std::string_view element_type) override;
  Result<std::vector<Element>> list_elements_by_owner_and_type(std::string_view owner_id,
                                                               std::string_view element_type) override;
  Result<std::vector<Element>> list_element_blobs_by_owner_and_type(std::string_view owner_id,
                                                                    std::string_view element_type) override;
  Result<std::optional<Element>> find_element_by_topic(std::string_view element_type, std::string_view topic) override;
  Result<std::optional<Element>> find_owned_element_by_topic(std::string_view owner_id, std::string_view element_type,
                                                             std::string_view topic) override;
  Result<std::optional<Element>> find_owned_setting_element(std::string_view owner_id, std::string_view element_type,
                                                            std::string_view setting) override;
  Result<std::vector<Element>> find_elements_by_meta(std::string_view element_type, std::string_view json_path,
                                                     std::string_view value) override;

  Result<std::optional<std::string>> get_engine_metadata(std::string_view key) override;
  Status set_engine_metadata(std::string_view key, std::string_view value) override;

  // A transaction begun inside this one joins it: `body` runs here, and its writes commit or
  // are undone with this transaction's.
  Status in_transaction(const std::function<Status(ElementStoreAccess&)>& body) override { return body(*this); }
  template <OwnTransactionBody<StoreTransaction> Body>
  Status in_transaction(Body&& body) {
    return std::invoke(body, *this);
  }

 private:
  friend class StorageState;
  StoreTransaction(StorageState& store, StoreConnection& connection) : store_(store), connection_(connection) {}

  // Runs one operation: refused when the type is not enabled or the transaction has ended;
  // its failure is remembered (the last one is what ended a transaction that SQLite undid).
  template <class Op>
  auto run(std::optional<std::string_view> element_type, Op&& op) -> decltype(op());
  CoreError ended_error() const;
  // The body's outcome, or the error that ended the transaction when SQLite undid it.
  Status finish(Status body_outcome) const;

  StorageState& store_;
  StoreConnection& connection_;
  CacheChanges changes_;
  std::optional<CoreError> last_failure_;
};

}  // namespace fellgrove
