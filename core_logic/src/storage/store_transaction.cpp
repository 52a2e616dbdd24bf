/*
 * Offers the store's reads and writes inside one open SQLite transaction. Each operation passes
 * through `run`, which refuses disabled types, checks that the transaction is still open and
 * remembers the latest failure. Element writes also receive `changes_`, the record that
 * `get_element` consults first. `finish` takes the body's outcome and decides whether the
 * transaction is still fit to commit.
 */
#include "storage/store_transaction.hpp"

#include <sqlite3.h>

#include "storage/storage_state.hpp"

namespace fellgrove {

// `op` must return a Result or Status, since refusals are built in that same type. Passing nullopt
// as the type skips the enabled check, as the metadata calls do.
template <class Op>
auto StoreTransaction::run(std::optional<std::string_view> element_type, Op&& op) -> decltype(op()) {
  using Out = decltype(op());
  if (element_type && !store_.is_type_enabled(*element_type)) {
    return Out(std::unexpected(type_not_enabled_error(*element_type)));
  }
  // Autocommit is non-zero when no transaction is open. SQLite can roll back by itself on errors
  // such as a full disk; without this check, later writes would then commit one by one.
  if (sqlite3_get_autocommit(connection_.handle()) != 0) return Out(std::unexpected(ended_error()));
  Out out = op();
  // Kept so that later calls can report the cause. If an insert fails on a full disk and SQLite
  // rolls back, the next read returns that disk error instead of a generic one. Refusals made
  // above are not recorded.
  if (!out) last_failure_ = out.error();
  return out;
}

CoreError StoreTransaction::ended_error() const {
  return last_failure_.value_or(CoreError::internal("The transaction ended before its commit"));
}

// The body's own error comes first. A body that ignored a failure still fails here if the
// transaction has ended, but succeeds if it is still open.
Status StoreTransaction::finish(Status body_outcome) const {
  if (!body_outcome) return body_outcome;
  if (sqlite3_get_autocommit(connection_.handle()) != 0) return fail(ended_error());
  return {};
}

Result<std::optional<Element>> StoreTransaction::get_element(std::string_view element_id,
                                                             std::string_view element_type) {
  return run(element_type, [&]() -> Result<std::optional<Element>> {
    // This transaction's own changes outrank the cache and the table. A removed element answers as
    // an empty success at once, since going on could find it in an older copy.
    if (const CacheChanges::Change* change = changes_.find(ElementKeyParts{element_type, element_id})) {
      if (change->removed) return std::optional<Element>();
      return std::optional<Element>(change->element);
    }
    auto cached = store_.cached_element(element_id, element_type);
    // Returns on an error or a hit; only a successful but empty lookup goes on to the database.
    if (!cached || *cached) return cached;
    return store_.read_element(connection_, &changes_, element_id, element_type);
  });
}

Status StoreTransaction::insert_element(const Element& element) {
  return run(element.element_type, [&] { return store_.insert_on(connection_, &changes_, element); });
}

Status StoreTransaction::update_element(const Element& element) {
  return run(element.element_type, [&] { return store_.update_on(connection_, &changes_, element); });
}

Status StoreTransaction::delete_element(std::string_view element_id, std::string_view element_type) {
  return run(element_type, [&] { return store_.delete_on(connection_, &changes_, element_id, element_type); });
}

Status StoreTransaction::cache_element(const Element& element) {
  return run(element.element_type, [&] { return store_.cache_element_on(connection_, &changes_, element); });
}

Result<std::vector<Element>> StoreTransaction::list_elements_by_type(std::string_view element_type) {
  return run(element_type, [&] { return store_.list_by_type_on(connection_, element_type); });
}

Result<std::vector<Element>> StoreTransaction::list_elements_by_owner_and_type(std::string_view owner_id,
                                                                               std::string_view element_type) {
  return run(element_type, [&] { return store_.list_by_owner_on(connection_, owner_id, element_type); });
}

Result<std::vector<Element>> StoreTransaction::list_element_blobs_by_owner_and_type(std::string_view owner_id,
                                                                                std::string_view element_type) {
  // The shorter column list reads just id, type and blob, so the other fields of these elements do
  // not come from the row.
  return run(element_type,
             [&] { return store_.list_by_owner_on(connection_, owner_id, element_type, kElementKeyAndBlobColumnList); });
}

Result<std::optional<Element>> StoreTransaction::find_element_by_topic(std::string_view element_type,
                                                                       std::string_view topic) {
  // The nullopt fills the owner position, so no owner is given to narrow the search.
  return run(element_type, [&] { return store_.find_by_topic_on(connection_, element_type, std::nullopt, topic); });
}

Result<std::optional<Element>> StoreTransaction::find_owned_element_by_topic(std::string_view owner_id,
                                                                             std::string_view element_type,
                                                                             std::string_view topic) {
  return run(element_type, [&] { return store_.find_by_topic_on(connection_, element_type, owner_id, topic); });
}

Result<std::optional<Element>> StoreTransaction::find_owned_setting_element(std::string_view owner_id,
                                                                            std::string_view element_type,
                                                                            std::string_view setting) {
  // Lists the owner's elements of the type and picks the match in memory. A failed listing goes
  // into the helper as a Result, so the error is not unwrapped here.
  return run(element_type, [&] {
    return StorageState::first_setting_element(store_.list_by_owner_on(connection_, owner_id, element_type), setting);
  });
}

Result<std::vector<Element>> StoreTransaction::find_elements_by_meta(std::string_view element_type,
                                                                     std::string_view json_path,
                                                                     std::string_view value) {
  return run(element_type, [&] { return store_.find_by_meta_on(connection_, element_type, json_path, value); });
}

Result<std::optional<std::string>> StoreTransaction::get_engine_metadata(std::string_view key) {
  return run(std::nullopt, [&] { return store_.get_metadata_on(connection_, key); });
}

Status StoreTransaction::set_engine_metadata(std::string_view key, std::string_view value) {
  // Metadata has no element type and is not noted in `changes_`; it still needs the open
  // transaction that `run` checks for.
  return run(std::nullopt, [&] { return store_.set_metadata_on(connection_, key, value); });
}

}  // namespace fellgrove
