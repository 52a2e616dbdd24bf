#include "book_reader/store_change_token.hpp"

#include <sqlite3.h>

#include "storage/busy_retry.hpp"

namespace fellgrove {
namespace {

SqliteResult<std::int64_t> data_version(StoreConnection& connection) {
  auto lease = connection.prepare("PRAGMA data_version");
  if (!lease) return std::unexpected(std::move(lease.error()));
  const int rc = sqlite3_step(lease->get());
  if (rc != SQLITE_ROW) return std::unexpected(sqlite_failure(connection.handle(), rc));
  return sqlite3_column_int64(lease->get(), 0);
}

}  // namespace

Result<StoreChangeToken> read_store_change_token(StorageState& store, std::span<const std::string_view> element_types,
                                                 std::span<const std::string_view> metadata_keys) {
  return store.default_connection([&](StoreConnection& connection) -> Result<StoreChangeToken> {
    StoreChangeToken token;
    token.connection = connection.handle();
    for (std::string_view type : element_types) token.element_writes.push_back(connection.element_write_count(type));
    for (std::string_view key : metadata_keys) token.metadata_writes.push_back(connection.metadata_write_count(key));
    auto data = busy_retry([&] { return data_version(connection); });
    if (!data) return fail(std::move(data.error()));
    token.data_version = *data;
    auto schema = busy_retry([&] { return connection.schema_version(); });
    if (!schema) return fail(std::move(schema.error()));
    token.schema_version = *schema;
    return token;
  });
}

}  // namespace fellgrove
