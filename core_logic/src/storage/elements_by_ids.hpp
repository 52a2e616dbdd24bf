#pragma once
// Several elements of one type looked up by id at once: one statement on the type's table and
// one on the temporary rows, whatever the number of ids. For a caller that would otherwise look
// up many, mostly absent, elements one by one (a mirror that removes what a reply no longer
// names). Reads the database only; the element cache is neither read nor changed, which is
// sound because the cache never holds what the database lacks. Safe from any task, as every
// store operation.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "element/element.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

class StorageState;

// The stored elements of that type among `element_ids` (the durable row when both exist), in
// no particular order.
Result<std::vector<Element>> get_elements_by_ids(StorageState& store, std::string_view element_type,
                                                 std::span<const std::string> element_ids);

}  // namespace fellgrove
