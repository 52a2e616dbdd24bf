/*
 * Looks the element up by id and type, then inserts it when absent or updates it; a failed lookup
 * writes nothing.
 */
#include "storage/element_store_access.hpp"

#include <utility>

namespace fellgrove {

Status upsert_element(ElementStoreAccess& store, const Element& element) {
  auto found = store.get_element(element.element_id, element.element_type);
  if (!found) return fail(std::move(found.error()));
  if (!*found) return store.insert_element(element);
  return store.update_element(element);
}

}  // namespace fellgrove
