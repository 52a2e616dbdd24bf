#pragma once
// The element store's operations on single elements and queries, as one interface: `StorageState`
// implements it, and so does the `StoreTransaction` it hands to a transaction's body, so code
// written against it (accounts, sessions, credentials, settings) runs unchanged on the store,
// inside a transaction and on a test double. A new query is added here and in those two. Each
// call is one store operation with the store's own semantics and errors (reads look in the
// cache first; writes change the cache only after the database accepted them). Implementations
// must be safe to call from several command tasks at once (a transaction belongs to the task
// that runs it).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "element/element.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

class ElementStoreAccess {
 public:
  virtual ~ElementStoreAccess() = default;

  virtual Result<std::optional<Element>> get_element(std::string_view element_id, std::string_view element_type) = 0;
  virtual Status insert_element(const Element& element) = 0;
  virtual Status update_element(const Element& element) = 0;
  virtual Status delete_element(std::string_view element_id, std::string_view element_type) = 0;
  // Into the cache and the temporary table only; the type's durable table is not touched.
  virtual Status cache_element(const Element& element) = 0;

  virtual Result<std::vector<Element>> list_elements_by_type(std::string_view element_type) = 0;
  virtual Result<std::vector<Element>> list_elements_by_owner_and_type(std::string_view owner_id,
                                                                       std::string_view element_type) = 0;
  // The elements that list_elements_by_owner_and_type lists, in its order, with only their id,
  // type and data blob read (every other field absent): for a reader that opens each blob and
  // needs nothing else of the rows.
  virtual Result<std::vector<Element>> list_element_blobs_by_owner_and_type(std::string_view owner_id,
                                                                            std::string_view element_type) = 0;
  virtual Result<std::optional<Element>> find_element_by_topic(std::string_view element_type,
                                                               std::string_view topic) = 0;
  // The same among the owner's elements of the type.
  virtual Result<std::optional<Element>> find_owned_element_by_topic(std::string_view owner_id,
                                                                     std::string_view element_type,
                                                                     std::string_view topic) = 0;
  // Elements whose `element_meta_data` holds `value` as the text at `json_path` ("$.email").
  virtual Result<std::vector<Element>> find_elements_by_meta(std::string_view element_type,
                                                             std::string_view json_path, std::string_view value) = 0;
  // The owner's first element of the type whose meta data equals `text`, or whose "setting_name"
  // (or, when that is absent or no text, "group_path") member equals it.
  virtual Result<std::optional<Element>> find_owned_setting_element(std::string_view owner_id,
                                                                    std::string_view element_type,
                                                                    std::string_view text) = 0;

  virtual Result<std::optional<std::string>> get_engine_metadata(std::string_view key) = 0;
  virtual Status set_engine_metadata(std::string_view key, std::string_view value) = 0;

  // Runs `body` with an access whose calls all belong to one transaction: their writes are kept
  // together when `body` succeeds and all undone when it fails (its error is the result) or
  // the commit fails (that error is). Other tasks' calls wait until it ends, so `body` uses no
  // other access to the store. Begun inside one, it joins that one.
  virtual Status in_transaction(const std::function<Status(ElementStoreAccess&)>& body) = 0;
};

// Inserts the element when the store holds none of its id and type, else replaces the stored one
// (update_element). Two store operations: nothing holds the store between them, so a writer that
// needs the two as one runs this inside in_transaction.
Status upsert_element(ElementStoreAccess& store, const Element& element);

}  // namespace fellgrove
