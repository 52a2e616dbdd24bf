/*
 * Opens the element database of one product folder and serialises the work on it.
 * new_storage_state settles the folder, namespaces and dimensions without SQLite; the metadata
 * calls and run_transaction open the default connection on demand, then take the connection lock.
 * ensured_type_table creates a type's table when it is first needed or when the schema has changed
 * since. A transaction collects its cache changes and applies them after the commit, with the
 * connection lock still held. The run marker links one run to the next: opening writes it, a clean
 * stop removes it.
 */
#include "storage/storage_state.hpp"

#include <cerrno>
#include <chrono>
#include <system_error>

#include <fmt/format.h>
#include <sqlite3.h>

#include "storage/busy_retry.hpp"
#include "storage/documents_folder.hpp"
#include "storage/element_rows.hpp"
#include "storage/immediate_transaction.hpp"
#include "storage/sql_identifiers.hpp"
#include "storage/statement_execution.hpp"
#include "storage/store_schema.hpp"
#include "storage/store_transaction.hpp"
#include "log/log_state.hpp"
#include "support/private_files.hpp"
#include "support/text.hpp"
#include "support/utf8.hpp"

namespace fellgrove {

CoreError type_not_enabled_error(std::string_view element_type) {
  return CoreError::validation(fmt::format("ElementType '{}' is not enabled for this product", element_type));
}

CoreError missing_default_connection_error() { return CoreError::internal("Missing default SQLite connection"); }

namespace {

// A path as a quoted, escaped text: between double quotes, backslashes doubled, quotes and
// control characters escaped, bytes that are not UTF-8 as \xNN.
std::string quoted_path(const std::string& path) {
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < path.size()) {
    const std::size_t start = pos;
    const std::size_t len = path.size() - pos;
    const unsigned char lead = static_cast<unsigned char>(path[pos]);
    // The lead byte gives the length of the UTF-8 sequence; 0 marks a continuation byte (0x80 to
    // 0xBF) that cannot start one. For example, C3 A9 has width 2 and is copied whole, while a
    // lone E9 at the end asks for 3 bytes, finds 1 and is written as \xe9.
    std::size_t width = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (width == 0 || width > len || !utf8::is_valid(std::string_view(path).substr(start, width))) {
      out += fmt::format("\\x{:02x}", lead);
      // Only the one bad byte is skipped, so that valid text directly after it is still read from
      // its own start.
      ++pos;
      continue;
    }
    // Advanced before the switch, because each `continue` below goes straight to the next round of
    // the while loop; without this step first the loop would stay on the same character.
    pos += width;
    const std::string_view piece = std::string_view(path).substr(start, width);
    if (width == 1) {
      const char c = piece[0];
      switch (c) {
        case '\\': out += "\\\\"; continue;
        case '"': out += "\\\""; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case '\0': out += "\\0"; continue;
        default: break;
      }
      if (lead < 0x20 || lead == 0x7F) {
        out += fmt::format("\\u{{{:x}}}", lead);
        continue;
      }
    }
    out.append(piece);
  }
  out += '"';
  return out;
}

}  // namespace

StorageState::StorageState(std::filesystem::path product_dir, std::optional<ProductNamespaces> namespaces,
                           std::optional<std::set<std::string>> enabled_dimensions, StoreTypes types)
    : product_dir_(std::move(product_dir)), namespaces_(std::move(namespaces)),
      enabled_dimensions_(std::move(enabled_dimensions)), types_(std::move(types)) {
  // The registry never changes, so whether a type is enabled is decided once, here.
  if (!enabled_dimensions_) return;
  for (const auto& [type_name, dimension] : types_.dimensions()) {
    // The registry's dimension gets the same trimming and lower-casing as the configured names, so
    // " Work " in the registry matches "work" in the set. The constructor takes its own set as it
    // is; new_storage_state normalises it beforehand.
    if (enabled_dimensions_->contains(text::ascii_lowercase(text::trim(dimension)))) enabled_types_.insert(type_name);
  }
}

Result<std::shared_ptr<StorageState>> new_storage_state(const BootConfig& boot_config,
                                                        std::optional<std::string_view> product_name,
                                                        std::optional<std::string_view> product_identifier,
                                                        std::optional<std::span<const std::string>> dimensions,
                                                        std::shared_ptr<const TypeRegistry> types) {
  const std::optional<std::filesystem::path> user_data = configured_user_data_folder(boot_config);
  std::optional<std::filesystem::path> base = user_data;
  // The Documents folder is looked up only when no user data folder is configured, so a missing
  // one matters only then.
  if (!base) base = documents_folder(current_documents_environment());
  if (!base) return fail(CoreError::storage("Could not find User Documents directory"));

  std::filesystem::path product_dir;
  if (product_name) {
    product_dir = *base / product_folder_name(*product_name);
  } else {
    // Without a product name a configured folder is itself the product folder, while the Documents
    // folder gets the default subfolder, so that the store's files do not lie directly among the
    // user's documents.
    product_dir = user_data ? *user_data : *base / kDefaultProductFolderName;
  }

  std::error_code ec;
  const auto status = std::filesystem::status(product_dir, ec);
  // A failed lookup is treated like a missing folder: creation is tried, and its error is the one
  // reported.
  if (ec || !std::filesystem::exists(status)) {
    // Only the member may read the store: the folder is made private, the one it is made in not.
    if (const std::error_code create_ec = make_private_folders(product_dir, product_dir.parent_path())) {
      return fail(CoreError::storage(fmt::format("Failed to create product directory: {}", create_ec.message())));
    }
  }

  std::optional<ProductNamespaces> namespaces;
  if (product_identifier) {
    auto validated = validate_product_identifier(*product_identifier);
    if (!validated) return fail(std::move(validated.error()));
    namespaces = std::move(*validated);
  }

  std::optional<std::set<std::string>> enabled;
  if (dimensions) {
    std::set<std::string> names;
    for (const auto& entry : *dimensions) {
      const std::string_view trimmed = text::trim(entry);
      if (!trimmed.empty()) names.insert(text::ascii_lowercase(trimmed));
    }
    // Duplicates and blank entries are gone by now: " Work ", "work" and "" leave the single name
    // "work". When nothing is left, `enabled` stays absent, which enables every type; an empty set
    // would enable none.
    if (!names.empty()) enabled = std::move(names);
  }

  return std::make_shared<StorageState>(std::move(product_dir), std::move(namespaces), std::move(enabled),
                                        StoreTypes(std::move(types)));
}

// --- opening ---

Status StorageState::initialize_storage() {
  // The check and the opening happen under one hold of the lock, so two tasks that arrive together
  // cannot both open the database: the second waits and then finds the connection.
  auto held = connections_.lock();
  if (!held) return fail(std::move(held.error()));
  if ((*held)->by_name.contains(kDefaultConnectionName)) return {};
  return open_default_connection(**held);
}

namespace {

// PRAGMA quick_check's first line: "ok" for a sound file.
Result<std::string> quick_check(StoreConnection& connection) {
  // The argument 1 ends the check at the first problem, which is enough to tell a sound file from
  // a damaged one.
  auto lease = connection.prepare("PRAGMA quick_check(1)");
  if (!lease) return fail(CoreError::storage(lease.error().message));
  const int rc = sqlite3_step(lease->get());
  if (rc != SQLITE_ROW) return fail(CoreError::storage(sqlite_failure(connection.handle(), rc).message));
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(lease->get(), 0));
  // The text is copied while the lease still holds the statement, since SQLite owns the buffer. A
  // null text becomes an empty string, which the caller does not take for "ok".
  return std::string(text != nullptr ? text : "");
}

}  // namespace

StorageState::~StorageState() { record_clean_stop(); }

void StorageState::record_clean_stop() {
  // Only a state that finished an opening removes the marker. One whose opening was refused leaves
  // the earlier run's marker in place, so the next start checks the file again. The flag also
  // makes a second call do nothing.
  if (!marked_running_) return;
  std::error_code ignored;
  std::filesystem::remove(product_dir_ / kRunMarkerFileName, ignored);
  marked_running_ = false;
}

Status StorageState::open_default_connection(Connections& connections) {
  std::error_code ec;
  // An absolute path never starts with "file:", so SQLite cannot take it for a URI.
  const std::filesystem::path path = std::filesystem::absolute(database_path(), ec);
  const std::string shown = quoted_path(database_path().string());
  if (ec) return fail(CoreError::storage(fmt::format("Failed to open database {}: {}", shown, ec.message())));
  const std::string path_text = path.string();
  // SQLite takes the path as a C string, which would end at the NUL and name a different file.
  if (path_text.find('\0') != std::string::npos) {
    return fail(CoreError::storage(fmt::format("Failed to open database {}: path contains a NUL byte", shown)));
  }
  // SQLite would make the file with the umask's mode; made here, it is private, and SQLite gives
  // its -wal and -shm files the database file's mode.
  if (std::error_code status_ec; std::filesystem::symlink_status(path, status_ec).type() ==
                                 std::filesystem::file_type::not_found) {
    // Reached only when nothing has this name. symlink_status does not follow links, so even a
    // link whose target is missing counts as present and is left to SQLite.
    if (!open_private_file(path, 0)) {
      return fail(CoreError::storage(
          fmt::format("Failed to open database {}: {}", shown, std::system_category().message(errno))));
    }
  }
  auto db = open_sqlite_database(path_text, kDatabaseOpenFlags);
  if (!db) return fail(CoreError::storage(fmt::format("Failed to open database {}: {}", shown, db.error().message)));

  // SQLite itself waits up to this many milliseconds for a lock before it answers busy; only then
  // does busy_retry come into play.
  if (const int rc = sqlite3_busy_timeout(db->get(), kBusyTimeoutMs); rc != SQLITE_OK) {
    return fail(CoreError::storage(
        fmt::format("Failed to set busy timeout: {}", sqlite_failure(db->get(), rc).message)));
  }
  auto connection = std::make_unique<StoreConnection>(std::move(*db));

  const std::filesystem::path marker = product_dir_ / kRunMarkerFileName;
  std::error_code marker_ec;
  // A marker counts only while this state has not written one itself; then it comes from an
  // earlier run. Without a marker the check is skipped.
  if (!marked_running_ && std::filesystem::exists(marker, marker_ec)) {
    auto verdict = quick_check(*connection);
    // A check that cannot run is handled like one that finds damage, with SQLite's error as the
    // reason. Returning here leaves the marker, so the check is repeated at the next opening.
    if (!verdict || *verdict != "ok") {
      const std::string why = verdict ? *verdict : verdict.error().message;
      return fail(CoreError::storage(fmt::format(
          "The database {} is damaged ({}). Nothing was written to it. Move it and the files beside it that start "
          "with its name to a safe place, or restore a backup, then start again",
          shown, why)));
    }
  }

  // The answer (the mode in force) and any failure are of no consequence.
  (void)connection->run("PRAGMA journal_mode = WAL");

  // A failure here is most often a folder or file that cannot be written: name the file.
  const auto named = [&](Status made) -> Status {
    if (made) return made;
    return fail(CoreError::storage(fmt::format("Failed to prepare database {}: {}", shown, made.error().message)));
  };
  if (auto made = run_plain_statement(*connection, engine_metadata_table_sql()); !made) return named(made);
  const std::vector<std::string> temporary = temporary_table_sql();
  // The statements are retried as a group, and the list is built once outside the retry.
  if (auto made = busy_retry([&] { return run_schema_statements(*connection, temporary); }); !made) return named(made);
  for (const auto& [type_name, schema] : types_.schemas()) {
    if (!is_type_enabled(type_name)) continue;
    // The qualified name is needed: inside the class, the member durable_table_spec hides the free
    // function.
    const DurableTableSpec spec = ::fellgrove::durable_table_spec(type_name, &schema);
    const std::vector<std::string> statements = type_table_sql(spec);
    if (auto made = busy_retry([&] { return run_schema_statements(*connection, statements); }); !made)
      return named(made);
  }
  if (auto set = run_plain_statement(*connection, fmt::format("PRAGMA user_version = {}", kDatabaseUserVersion));
      !set) {
    return named(set);
  }
  if (!marked_running_) {
    (void)write_private_file(marker, "running\n");
    // Set even when the marker could not be written: a failed write does not stop the opening, it
    // only means that the next start may find no marker and skip the check.
    marked_running_ = true;
  }
  connections.by_name.emplace(std::string(kDefaultConnectionName), std::move(connection));
  return {};
}

// --- types and tables ---

bool StorageState::is_type_enabled(std::string_view element_type) const {
  if (!enabled_dimensions_) return true;
  // With a dimension list, a type that the registry does not know is refused too, because
  // enabled_types_ is filled from the registry alone. Without a list, any name passes above.
  return enabled_types_.contains(element_type);
}

DurableTableSpec StorageState::durable_table_spec(std::string_view element_type) const {
  return ::fellgrove::durable_table_spec(element_type, types_.schema(element_type));
}

Result<DurableTableSpec> StorageState::element_table_name(StoreConnection& connection,
                                                          std::string_view element_type) const {
  auto table = ensured_type_table(connection, element_type);
  if (!table) return fail(std::move(table.error()));
  // Returns a copy of the spec, so the caller may keep it after the connection lock is released,
  // unlike the pointer from ensured_type_table.
  return (*table)->spec;
}

// Keeps one entry per type on the connection, with its spec, create statements and insert text, so
// these are built once. The schema version then decides whether the create statements must run,
// which spares them on most calls while the schema stays the same.
Result<const StoreConnection::TypeTable*> StorageState::ensured_type_table(StoreConnection& connection,
                                                                           std::string_view element_type) const {
  if (!is_type_enabled(element_type)) return fail(type_not_enabled_error(element_type));
  auto& known = connection.type_tables();
  auto found = known.find(element_type);
  if (found == known.end()) {
    DurableTableSpec spec = durable_table_spec(element_type);
    std::vector<std::string> statements = type_table_sql(spec);
    std::string insert = build_insert_sql(spec.table_name, spec.columns, false);
    // `statements` and `insert` are built from `spec` before this line, which moves it into the
    // entry. The empty version at the end equals no real one, so the first call goes on to create
    // the table.
    found = known
                .emplace(std::string(element_type), StoreConnection::TypeTable{std::move(spec), std::move(statements),
                                                                               std::move(insert), std::nullopt})
                .first;
  }
  auto& table = found->second;
  auto ensure = [&]() -> SqliteStatus {
    auto before = connection.schema_version();
    if (!before) return std::unexpected(std::move(before.error()));
    // If the table was ensured at version 7 and the schema is still at 7, nothing runs. If another
    // change has raised it to 8, the table may be gone, so the statements run again.
    if (table.ensured_at_schema_version == *before) return {};
    if (auto made = run_schema_statements(connection, table.create_statements); !made) return made;
    // Read again because creating a table or index raises the version. Storing the earlier value
    // would make the next call run the statements once more.
    auto after = connection.schema_version();
    if (!after) return std::unexpected(std::move(after.error()));
    table.ensured_at_schema_version = *after;
    return {};
  };
  if (auto made = busy_retry(ensure); !made) return fail(std::move(made.error()));
  return &table;
}

Result<std::vector<std::string>> StorageState::list_durable_tables(StoreConnection& connection) const {
  // The underscore is escaped: unescaped, LIKE would take it for "any one character".
  constexpr std::string_view kSql =
      "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'elements\\_%' ESCAPE '\\' ORDER BY name";
  auto names = busy_retry([&]() -> SqliteResult<std::vector<std::string>> {
    auto lease = connection.prepare(kSql);
    if (!lease) return std::unexpected(std::move(lease.error()));
    // Local to the attempt, so a retry starts with an empty list.
    std::vector<std::string> out;
    for (;;) {
      const int rc = sqlite3_step(lease->get());
      if (rc == SQLITE_DONE) return out;
      if (rc != SQLITE_ROW) return std::unexpected(sqlite_failure(connection.handle(), rc));
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(lease->get(), 0));
      out.emplace_back(text != nullptr ? text : "");
    }
  });
  // A failure, or a store without a dimension list, returns here; the second case also keeps
  // tables of types that the registry does not know.
  if (!names || !enabled_dimensions_) return names;
  std::set<std::string, std::less<>> enabled_tables;
  for (const auto& [type_name, schema] : types_.schemas()) {
    // Types are compared by the table name they lead to, since the file holds only sanitised
    // names, from which the type name cannot be read back for certain.
    if (is_type_enabled(type_name)) enabled_tables.insert(std::string(kDurableTablePrefix) + sanitize_identifier(type_name));
  }
  std::vector<std::string> kept;
  for (auto& name : *names) {
    if (enabled_tables.contains(name)) kept.push_back(std::move(name));
  }
  return kept;
}

// --- engine metadata ---

Result<std::optional<std::string>> StorageState::get_engine_metadata(std::string_view key) {
  // initialize_storage has released the connection lock when it returns, and default_connection
  // then takes it again for the read.
  if (auto opened = initialize_storage(); !opened) return fail(std::move(opened.error()));
  return default_connection([&](StoreConnection& connection) { return get_metadata_on(connection, key); });
}

Result<std::optional<std::string>> StorageState::get_metadata_on(StoreConnection& connection,
                                                                 std::string_view key) const {
  static const std::string sql =
      fmt::format("SELECT metadata_value FROM {} WHERE metadata_key = ?1", quote_identifier(kEngineMetadataTable));
  const SqlValue params[] = {sql_text(std::string(key))};
  return busy_retry([&]() -> SqliteResult<std::optional<std::string>> {
    auto lease = connection.prepare(sql);
    if (!lease) return std::unexpected(std::move(lease.error()));
    if (auto bound = bind_sql_values(lease->get(), params); !bound) return std::unexpected(std::move(bound.error()));
    const int rc = sqlite3_step(lease->get());
    // No row means that the key is not stored, which gives an empty optional; a stored empty text
    // gives an optional holding an empty string.
    if (rc == SQLITE_DONE) return std::optional<std::string>();
    if (rc != SQLITE_ROW) return std::unexpected(sqlite_failure(connection.handle(), rc));
    // Checked before the text is read, because sqlite3_column_text would turn a number or blob
    // into text without an error.
    if (sqlite3_column_type(lease->get(), 0) != SQLITE_TEXT) {
      return std::unexpected(SqliteFailure{SQLITE_MISMATCH, "Invalid column type at index: 0, name: metadata_value"});
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(lease->get(), 0));
    const int n = sqlite3_column_bytes(lease->get(), 0);
    // Built with the byte count, so a value that contains NUL bytes comes back whole.
    return std::optional<std::string>(std::string(text, static_cast<std::size_t>(n)));
  });
}

Status StorageState::set_engine_metadata(std::string_view key, std::string_view value) {
  if (auto opened = initialize_storage(); !opened) return opened;
  return default_connection([&](StoreConnection& connection) { return set_metadata_on(connection, key, value); });
}

Status StorageState::set_metadata_on(StoreConnection& connection, std::string_view key, std::string_view value) const {
  static const std::string sql = fmt::format(
      "INSERT OR REPLACE INTO {} (metadata_key, metadata_value) VALUES (?1, ?2)", quote_identifier(kEngineMetadataTable));
  const SqlValue params[] = {sql_text(std::string(key)), sql_text(std::string(value))};
  // Counted once per call and before the write, so busy retries add nothing and a failed write is
  // counted as well.
  connection.count_metadata_write(key);
  auto changed = execute_statement(connection, sql, params);
  if (!changed) return fail(std::move(changed.error()));
  return {};
}

// --- several operations as one ---

Status StorageState::commit_together(StoreConnection& connection, const std::function<Status()>& body) {
  return run_immediate_transaction(connection, body);
}

Status StorageState::run_immediate(StoreConnection& connection, const std::function<Status()>& body) {
  const auto start = std::chrono::steady_clock::now();
  constexpr std::string_view kLabel = "SQLite immediate transaction";
  // The measured time runs from before BEGIN until after COMMIT or ROLLBACK, so it includes what
  // `body` does.
  Status outcome = commit_together(connection, body);
  log_timed_outcome(kLabel, start, outcome);
  return outcome;
}

Status StorageState::in_transaction(const std::function<Status(ElementStoreAccess&)>& body) {
  return run_transaction([&](StoreTransaction& transaction) { return body(transaction); });
}

Status StorageState::run_transaction(const std::function<Status(StoreTransaction&)>& body) {
  if (auto opened = initialize_storage(); !opened) return opened;
  return default_connection([&](StoreConnection& connection) -> Status {
    StoreTransaction transaction(*this, connection);
    // The body runs first, and finish receives its outcome while the transaction is still open, so
    // what finish returns decides between commit and rollback.
    Status done = run_immediate(connection, [&] { return transaction.finish(body(transaction)); });
    // The collected cache changes end with `transaction` here, so a rolled-back write does not
    // reach the cache.
    if (!done) return done;
    // Committed: the cache follows before the connection lock goes.
    auto cache = element_cache_.lock();
    if (!cache) return fail(std::move(cache.error()));
    transaction.changes_.apply_to(**cache);
    return {};
  });
}

// --- cache ---

Result<StorageSnapshot> StorageState::storage_snapshot() {
  StorageSnapshot snapshot;
  {
    // The inner block releases the cache lock before the connection lock is taken, as the lock
    // order demands. The elements and the connection names are therefore read at two separate
    // moments.
    auto cache = element_cache_.lock();
    if (!cache) return fail(std::move(cache.error()));
    snapshot.elements.reserve((**cache).size());
    (**cache).for_each([&](std::string_view key, Element element) {
      snapshot.elements.emplace(std::string(key), std::move(element));
    });
  }
  auto connections = connections_.lock();
  if (!connections) return fail(std::move(connections.error()));
  for (const auto& [name, connection] : (*connections)->by_name) snapshot.connection_names.push_back(name);
  return snapshot;
}

Result<std::vector<Element>> StorageState::cached_elements_of_type(std::string_view element_type) {
  auto cache = element_cache_.lock();
  if (!cache) return fail(std::move(cache.error()));
  std::vector<Element> out;
  (**cache).for_each_of_type(element_type, [&](std::string_view, Element element) { out.push_back(std::move(element)); });
  return out;
}

Status StorageState::put_in_cache(std::span<const Element> elements) {
  // One hold of the lock covers the whole span, so other users of the cache see either none or all
  // of these elements.
  auto cache = element_cache_.lock();
  if (!cache) return fail(std::move(cache.error()));
  for (const auto& element : elements) (**cache).put(element);
  return {};
}

}  // namespace fellgrove
