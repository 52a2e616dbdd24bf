#include "storage/immediate_transaction.hpp"

#include <sqlite3.h>

#include "storage/statement_execution.hpp"

namespace fellgrove {

Status run_immediate_transaction(StoreConnection& connection, const std::function<Status()>& body) {
  if (auto begun = run_plain_statement(connection, "BEGIN IMMEDIATE"); !begun) return begun;
  Status outcome = body();
  if (outcome) outcome = run_plain_statement(connection, "COMMIT");
  // After a failed statement or commit SQLite may have undone the transaction itself already;
  // the ROLLBACK then has nothing to do.
  if (!outcome && sqlite3_get_autocommit(connection.handle()) == 0) (void)connection.run("ROLLBACK");
  return outcome;
}

}  // namespace fellgrove
