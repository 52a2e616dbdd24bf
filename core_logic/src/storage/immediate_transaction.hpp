#pragma once
// One immediate transaction on a connection whose lock the caller holds: BEGIN IMMEDIATE, the
// body, COMMIT. When the body or the commit fails, that failure is the result and the transaction
// is rolled back (unless SQLite already undid it by itself, after a full disk, say).

#include <functional>

#include "storage/store_connection.hpp"
#include "support/core_error.hpp"

namespace fellgrove {

Status run_immediate_transaction(StoreConnection& connection, const std::function<Status()>& body);

}  // namespace fellgrove
