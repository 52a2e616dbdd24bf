#pragma once
// The element store: the product folder, the product's identity and enabled dimensions, one
// SQLite connection to "elements.db" in that folder and an in-memory cache of elements keyed by
// "{type}:{id}".
//
// Thread-safety: every member may be called from several tasks at once. All database work runs
// on the one connection while the `connections` lock is held (the connection is opened without
// SQLite's own mutex), so statements of different operations never interleave; an operation
// holds the lock across all its statements and busy-retry sleeps. The element cache has its own
// lock. Lock order: connections before element cache; nothing takes the connection lock while
// it holds the cache lock. The cache changes only after the database accepted a write, and those
// cache changes are made while the connection lock is still held, so the cache never falls back
// to an older copy than the database holds. A lock poisoned by a failed holder is reported as
// Internal "poisoned lock: another task failed inside".

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "config/boot_config.hpp"
#include "element/element.hpp"
#include "storage/commit_wait.hpp"
#include "storage/durable_table_spec.hpp"
#include "storage/element_store_access.hpp"
#include "storage/element_cache.hpp"
#include "storage/product_identity.hpp"
#include "storage/sql_value.hpp"
#include "storage/store_connection.hpp"
#include "storage/store_schema.hpp"
#include "storage/store_transaction.hpp"
#include "storage/store_types.hpp"
#include "support/core_error.hpp"
#include "support/guarded.hpp"

namespace fellgrove {


// A copy of the element cache (by element key) and the names of the open connections.
struct StorageSnapshot {
  SqlTextMap<Element> elements;
  std::vector<std::string> connection_names;
};

inline constexpr std::string_view kDatabaseFileName = "elements.db";
inline constexpr std::string_view kDefaultConnectionName = "default";
// Beside the database while a run has it open; still there at the next start means that run did
// not stop cleanly (SQLite's WAL file stays even after a clean stop, so it says nothing).
inline constexpr std::string_view kRunMarkerFileName = "elements.db-running";
inline constexpr int kDatabaseUserVersion = 4;
inline constexpr int kBusyTimeoutMs = 5000;
// READWRITE | CREATE | URI | NOMUTEX.
inline constexpr int kDatabaseOpenFlags = 0x8046;

// Error texts of the store.
CoreError type_not_enabled_error(std::string_view element_type);
CoreError missing_default_connection_error();

// Final, so that calls on a `StorageState` itself (the cached `get_element` above all) are bound
// directly; only calls through `ElementStoreAccess` go through the table.
class StorageState final : public ElementStoreAccess {
 public:
  StorageState(std::filesystem::path product_dir, std::optional<ProductNamespaces> namespaces,
               std::optional<std::set<std::string>> enabled_dimensions, StoreTypes types);
  StorageState(const StorageState&) = delete;
  StorageState& operator=(const StorageState&) = delete;
  ~StorageState() override;

  const std::filesystem::path& product_dir() const { return product_dir_; }
  std::filesystem::path database_path() const { return product_dir_ / kDatabaseFileName; }
  const std::optional<ProductNamespaces>& namespaces() const { return namespaces_; }
  // Trimmed, ASCII lower-cased; absent means every type is enabled.
  const std::optional<std::set<std::string>>& enabled_dimensions() const { return enabled_dimensions_; }
  const StoreTypes& types() const { return types_; }

  // --- opening, tables, metadata ---

  // Opens the default connection and creates the fixed tables and those of every enabled type;
  // returns at once when it is open. A failed opening leaves no connection, and the next call
  // starts again.
  //
  // After a run that did not stop cleanly the file is checked (SQLite's quick check) before
  // anything is written to it; a damaged file fails the opening with a text that names it.
  Status initialize_storage();

  // Records that this run stops cleanly (also done when the state is destroyed): the next start
  // skips the check. The database stays usable.
  void record_clean_stop();

  // Runs `body(StoreConnection&)` on the default connection with the connection lock held; its
  // commits wait for the disk. `body` returns a Result or Status.
  template <class Body>
  auto default_connection(Body&& body) -> std::invoke_result_t<Body&, StoreConnection&>;

  bool is_type_enabled(std::string_view element_type) const;
  DurableTableSpec durable_table_spec(std::string_view element_type) const;

  // On a connection held by the caller: the type's spec once its table and indexes exist.
  Result<DurableTableSpec> element_table_name(StoreConnection& connection, std::string_view element_type) const;
  // The same, as the connection keeps it (valid while the connection lock is held).
  Result<const StoreConnection::TypeTable*> ensured_type_table(StoreConnection& connection,
                                                               std::string_view element_type) const;
  // The durable table names in the file, in name order (only enabled types' when a dimension list is set).
  Result<std::vector<std::string>> list_durable_tables(StoreConnection& connection) const;

  Result<std::optional<std::string>> get_engine_metadata(std::string_view key) override;
  Status set_engine_metadata(std::string_view key, std::string_view value) override;

  Result<StorageSnapshot> storage_snapshot();
  // Copies of the cached elements of exactly this type, chosen under the cache lock: nothing
  // else of the cache is copied.
  Result<std::vector<Element>> cached_elements_of_type(std::string_view element_type);

  // --- one element at a time ---

  // From the cache, else the type's table, else temporary_elements (then cached).
  Result<std::optional<Element>> get_element(std::string_view element_id, std::string_view element_type) override;
  // A new durable row (Storage with SQLite's constraint text when the id is stored); the
  // temporary copy is removed.
  Status insert_element(const Element& element) override;
  // Every non-key column replaced, in the durable row or else the temporary one;
  // Storage "Element not found for update: {id} ({type})" when neither exists.
  Status update_element(const Element& element) override;
  // Both rows removed; Storage "Element not found for delete: {id} ({type})" when neither existed.
  Status delete_element(std::string_view element_id, std::string_view element_type) override;
  // Inserts or replaces the temporary_elements row; the type's own table is not touched.
  Status cache_element(const Element& element) override;

  // --- many elements ---

  // All elements in one immediate transaction; nothing of it stays on failure.
  Status save_elements_batch(std::span<const Element> elements);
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
  Result<std::vector<Element>> load_all_elements();
  // load_all_elements, and the cache replaced by its result before the connection lock is released.
  Result<std::vector<Element>> load_persisted_elements();

  // --- several operations as one ---

  // Runs `body` as one immediate transaction on the default connection: what it writes through
  // the transaction commits together when it succeeds, and is all undone when it fails (its
  // error is the result) or when the commit fails (the commit's error is). The connection lock
  // is held from begin to end, so `body` reaches the store only through the transaction, and
  // other tasks' store calls wait. The cache takes the writes once they are committed.
  Status in_transaction(const std::function<Status(ElementStoreAccess&)>& body) override;
  // The same for a body that takes the transaction itself (for its members beyond the interface).
  template <OwnTransactionBody<StoreTransaction> Body>
  Status in_transaction(Body&& body) {
    return run_transaction(std::forward<Body>(body));
  }

  // --- caches derived from the stored elements ---

  // The one T kept beside this store (default-constructed on first use), for services that keep
  // a read-side view of the stored elements, such as a search index. T guards itself: it must be
  // safe to use from several tasks at once and check the store's contents before trusting itself.
  template <class T>
  T& derived_cache();

 private:
  struct Connections {
    std::map<std::string, std::unique_ptr<StoreConnection>, std::less<>> by_name;
  };

  friend class StoreTransaction;

  Status open_default_connection(Connections& connections);
  // default_connection with commits that wait as `wait` says.
  template <class Body>
  auto on_default_connection(CommitWait wait, Body&& body) -> std::invoke_result_t<Body&, StoreConnection&>;
  Status run_transaction(const std::function<Status(StoreTransaction&)>& body);

  // The operations on a connection whose lock the caller holds. Their cache changes go to the
  // cache at once when `pending` is null, else into `pending` for the transaction's commit.
  Result<std::optional<Element>> cached_element(std::string_view element_id, std::string_view element_type);
  Result<std::optional<Element>> read_element(StoreConnection& connection, CacheChanges* pending,
                                              std::string_view element_id, std::string_view element_type);
  Status insert_on(StoreConnection& connection, CacheChanges* pending, const Element& element);
  // The two steps of insert_on: the durable row (the cache is the caller's), and the removal of
  // the element's temporary copy.
  Status insert_durable_on(StoreConnection& connection, const Element& element);
  Status remove_temporary_on(StoreConnection& connection, std::string_view element_id, std::string_view element_type);
  Status update_on(StoreConnection& connection, CacheChanges* pending, const Element& element);
  Status delete_on(StoreConnection& connection, CacheChanges* pending, std::string_view element_id,
                   std::string_view element_type);
  Status cache_element_on(StoreConnection& connection, CacheChanges* pending, const Element& element);
  Result<std::vector<Element>> list_by_type_on(StoreConnection& connection, std::string_view element_type) const;
  // `columns`: kElementColumnList, or kElementKeyAndBlobColumnList.
  Result<std::vector<Element>> list_by_owner_on(StoreConnection& connection, std::string_view owner_id,
                                                std::string_view element_type,
                                                std::string_view columns = kElementColumnList) const;
  Result<std::optional<Element>> find_by_topic_on(StoreConnection& connection, std::string_view element_type,
                                                  std::optional<std::string_view> owner_id,
                                                  std::string_view topic) const;
  Result<std::vector<Element>> find_by_meta_on(StoreConnection& connection, std::string_view element_type,
                                               std::string_view json_path, std::string_view value) const;
  Result<std::optional<std::string>> get_metadata_on(StoreConnection& connection, std::string_view key) const;
  Status set_metadata_on(StoreConnection& connection, std::string_view key, std::string_view value) const;
  // The first listed element that names this setting (see find_owned_setting_element).
  static Result<std::optional<Element>> first_setting_element(Result<std::vector<Element>> listed,
                                                              std::string_view setting);
  Status cache_put(CacheChanges* pending, std::span<const Element> elements);
  Status cache_erase(CacheChanges* pending, std::string_view element_type, std::string_view element_id);

  // BEGIN IMMEDIATE, `body`, COMMIT; ROLLBACK when `body` or the commit fails, and that failure
  // is the result.
  static Status commit_together(StoreConnection& connection, const std::function<Status()>& body);
  // commit_together with one timing line.
  static Status run_immediate(StoreConnection& connection, const std::function<Status()>& body);
  // Every stored element (durable tables of enabled types, then temporary rows), each key once.
  Result<std::vector<Element>> read_all_elements(StoreConnection& connection) const;
  // Stores copies under their keys; the caller holds the connection lock.
  Status put_in_cache(std::span<const Element> elements);

  std::filesystem::path product_dir_;
  bool marked_running_ = false;
  std::optional<ProductNamespaces> namespaces_;
  std::optional<std::set<std::string>> enabled_dimensions_;
  StoreTypes types_;
  // The registry's types whose dimension is enabled (only used when a dimension list is set).
  std::unordered_set<std::string, SqlTextHash, std::equal_to<>> enabled_types_;
  Guarded<Connections> connections_;
  Guarded<ElementCache> element_cache_;
  std::mutex derived_caches_mutex_;
  std::map<std::type_index, std::shared_ptr<void>> derived_caches_;
};

// Builds the store for a product: the product folder "My {} Files" under the user data folder
// of app.ini (an empty one counts as absent), else under the Documents folder, created when
// missing; the identifier checked into its namespaces; the dimension list trimmed and lower-cased
// (an empty or blank list enables every type). Opens no database. `types` null: the process-wide
// registry.
Result<std::shared_ptr<StorageState>> new_storage_state(const BootConfig& boot_config,
                                                        std::optional<std::string_view> product_name,
                                                        std::optional<std::string_view> product_identifier,
                                                        std::optional<std::span<const std::string>> dimensions,
                                                        std::shared_ptr<const TypeRegistry> types = nullptr);

template <class T>
T& StorageState::derived_cache() {
  std::lock_guard lock(derived_caches_mutex_);
  auto& slot = derived_caches_[std::type_index(typeid(T))];
  if (!slot) slot = std::make_shared<T>();
  return *static_cast<T*>(slot.get());
}

template <class Body>
auto StorageState::default_connection(Body&& body) -> std::invoke_result_t<Body&, StoreConnection&> {
  return on_default_connection(CommitWait::Disk, std::forward<Body>(body));
}

template <class Body>
auto StorageState::on_default_connection(CommitWait wait, Body&& body)
    -> std::invoke_result_t<Body&, StoreConnection&> {
  using Out = std::invoke_result_t<Body&, StoreConnection&>;
  auto held = connections_.lock();
  if (!held) return Out(std::unexpected(std::move(held.error())));
  auto found = (*held)->by_name.find(kDefaultConnectionName);
  if (found == (*held)->by_name.end() || !found->second) return Out(std::unexpected(missing_default_connection_error()));
  if (auto ready = prepare_commit_wait(*found->second, wait); !ready) {
    return Out(std::unexpected(std::move(ready.error())));
  }
  return body(*found->second);
}

}  // namespace fellgrove
