#pragma once
// What the store holds of one element type, without the payloads: per stored row its id,
// revision, owner and meta data, from the type's own table and from the temporary elements of
// that type (both rows when an element has both). Every writer of the rows that readers derive
// something from draws a new revision with each write, so a changed stamp tells that a row
// changed, and callers use the stamps to tell whether what they derived is still current.
//
// Reading them touches no payload: the type's table gets an index of exactly these columns
// (created when its stamps are first listed on a connection, so files of earlier runs gain it
// too) and the listing reads that index alone. Without it every row's revision would be read
// from behind its blob, which for a large blob means every page of the blob.
//
// Runs in the caller's task under the store's connection lock, like every listing of the store;
// fails as `list_elements_by_type` fails (type not enabled, the store not opening, SQLite errors).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "element/element.hpp"
#include "storage/storage_state.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

struct ElementRowStamp {
  std::string element_id;
  std::optional<std::string> element_revision;
  std::optional<std::string> element_owner_id;
  std::optional<std::string> element_meta_data;
  bool temporary = false;  // a row of the temporary elements

  friend auto operator<=>(const ElementRowStamp&, const ElementRowStamp&) = default;
};

// The rows of `element_type`, sorted (the order of the stamps carries no meaning).
Result<std::vector<ElementRowStamp>> list_element_row_stamps(StorageState& store, std::string_view element_type);

// The stamps of the rows with these ids only, sorted.
Result<std::vector<ElementRowStamp>> list_element_row_stamps(StorageState& store, std::string_view element_type,
                                                             std::span<const std::string> ids);

// How the rows of `element_type` stand against `held`, the sorted stamps of an earlier listing:
// the stamps of the rows not among them (new rows, and rows stamped otherwise since) and those of
// `held` whose row is no longer stored so, each sorted. Reads what the listing above reads, in the
// index's order, and compares each row where SQLite holds it, so a row found as held costs no copy.
struct RowStampDifference {
  std::vector<ElementRowStamp> added;
  std::vector<ElementRowStamp> dropped;
};
Result<RowStampDifference> diff_element_row_stamps(StorageState& store, std::string_view element_type,
                                                   std::span<const ElementRowStamp> held);

// Only the ids of those rows, in no particular order (an element with both rows twice).
Result<std::vector<std::string>> list_stored_element_ids(StorageState& store, std::string_view element_type);

// The elements of `element_type` with these ids as `list_elements_by_type` lists them: the row of
// the type's table, else the temporary row; ids with neither are left out. Read from the file,
// never from the element cache, in the order of `ids`.
Result<std::vector<Element>> list_stored_elements(StorageState& store, std::string_view element_type,
                                                  std::span<const std::string> ids);

}  // namespace fellgrove
