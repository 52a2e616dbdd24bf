/*
 * Takes change tokens from a store's default connection and compares an earlier one with the
 * present state. A token joins the write counts the connection keeps for the named types and keys
 * with the two versions SQLite reports for the file. A request for one token runs as a list of one
 * reader, so both entry points share the same order of reads. The change query takes a fresh token
 * first and asks the write feed for row ids only if the old token is still comparable.
 */
#include "book_reader/store_change_token.hpp"

#include <utility>
#include <vector>

#include <sqlite3.h>

#include "storage/busy_retry.hpp"

namespace fellgrove {
namespace {

// SQLite's data version does not move for commits made on the same connection, so these numbers
// miss the store's own writes and need the write counts beside them.
struct FileVersions {
  std::int64_t data_version = 0;
  std::int64_t schema_version = 0;
};

// Both versions in one statement, so one read of the file's state (and its locks) serves both.
SqliteResult<FileVersions> file_versions(StoreConnection& connection) {
  auto lease =
      connection.prepare("SELECT data_version, schema_version FROM pragma_data_version, pragma_schema_version");
  if (!lease) return std::unexpected(std::move(lease.error()));
  const int rc = sqlite3_step(lease->get());
  // The query yields exactly one row, so any other result, even a plain end of rows, counts as a
  // failure.
  if (rc != SQLITE_ROW) return std::unexpected(sqlite_failure(connection.handle(), rc));
  return FileVersions{sqlite3_column_int64(lease->get(), 0), sqlite3_column_int64(lease->get(), 1)};
}

// The counts are read before the versions: a write begun in between moves a count that the next
// token reads, so it is never missed.
StoreChangeToken counts_on(StoreConnection& connection, const ChangeTokenNames& names) {
  StoreChangeToken token;
  token.connection = connection.handle();
  for (std::string_view type : names.element_types) {
    // Counts are stored by position, without their names, so two tokens compare meaningfully only
    // if the same names were asked for in the same order.
    token.element_writes.push_back(connection.element_write_count(type));
  }
  for (std::string_view key : names.metadata_keys) {
    token.metadata_writes.push_back(connection.metadata_write_count(key));
  }
  return token;
}

Result<std::vector<StoreChangeToken>> tokens_on(StoreConnection& connection,
                                                std::span<const ChangeTokenNames> readers) {
  std::vector<StoreChangeToken> tokens;
  tokens.reserve(readers.size());
  for (const ChangeTokenNames& names : readers) tokens.push_back(counts_on(connection, names));
  // A retry repeats only the version query. The counts taken before it stay as they are, which
  // keeps them older than the versions.
  auto versions = busy_retry([&] { return file_versions(connection); });
  if (!versions) return fail(std::move(versions.error()));
  for (StoreChangeToken& token : tokens) {
    token.data_version = versions->data_version;
    token.schema_version = versions->schema_version;
  }
  return tokens;
}

Result<StoreChangeToken> token_on(StoreConnection& connection, std::span<const std::string_view> element_types,
                                  std::span<const std::string_view> metadata_keys) {
  const ChangeTokenNames names[] = {{element_types, metadata_keys}};
  auto tokens = tokens_on(connection, names);
  if (!tokens) return fail(std::move(tokens.error()));
  // There is one token per reader and one reader was passed, so the front element exists.
  return std::move(tokens->front());
}

}  // namespace

Result<StoreChangeToken> read_store_change_token(StorageState& store, std::span<const std::string_view> element_types,
                                                 std::span<const std::string_view> metadata_keys) {
  return store.default_connection(
      [&](StoreConnection& connection) { return token_on(connection, element_types, metadata_keys); });
}

Result<std::vector<StoreChangeToken>> read_store_change_tokens(StorageState& store,
                                                               std::span<const ChangeTokenNames> readers) {
  return store.default_connection([&](StoreConnection& connection) { return tokens_on(connection, readers); });
}

Result<StoreChanges> read_store_changes(StorageState& store, std::span<const std::string_view> element_types,
                                        std::span<const std::string_view> metadata_keys,
                                        const StoreChangeToken& since) {
  return store.default_connection([&](StoreConnection& connection) -> Result<StoreChanges> {
    auto token = token_on(connection, element_types, metadata_keys);
    if (!token) return fail(std::move(token.error()));
    // Starts with no ids. The early returns below hand back the fresh token like this, which tells
    // the caller to find the changes another way.
    StoreChanges changes{std::move(*token), std::nullopt};
    const StoreChangeToken& now = changes.token;
    // The size check keeps the index into the old counts below in range. Metadata counts are not
    // compared here, so a caller that follows metadata keys has to compare them in the returned
    // token.
    if (since.connection != now.connection || since.data_version != now.data_version ||
        since.schema_version != now.schema_version || since.element_writes.size() != element_types.size()) {
      return changes;
    }
    std::vector<std::vector<std::string>> written;
    for (std::size_t i = 0; i < element_types.size(); ++i) {
      auto ids = connection.element_writes().written_since(element_types[i], since.element_writes[i]);
      // One type the feed cannot answer for drops the ids already gathered for the others. An
      // empty list is different: it means that no row of that type was written.
      if (!ids) return changes;
      written.push_back(std::move(*ids));
    }
    changes.written = std::move(written);
    return changes;
  });
}

}  // namespace fellgrove
