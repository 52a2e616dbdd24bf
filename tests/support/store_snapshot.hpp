#pragma once
// A copy of a product store's database as it lies on disk (the main file and its write-ahead
// log), opened for inspection, so a test can look at what a stopped or killed program left
// without letting its own connection touch the files the program opens next.
//
//   StoreSnapshot snapshot(product_folder / "elements.db", scratch_folder);
//   EXPECT_EQ(snapshot.text("PRAGMA integrity_check"), "ok");
//
// Not thread-safe; one per check.

#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fellgrove::testing {

class StoreSnapshot {
 public:
  // Copies `database` and, when present, its "-wal" file into `folder` (made when missing).
  StoreSnapshot(const std::filesystem::path& database, const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const auto copy = folder / "snapshot.db";
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(copy.string() + suffix);
    std::filesystem::copy_file(database, copy);
    const std::filesystem::path wal = database.string() + "-wal";
    if (std::filesystem::exists(wal)) std::filesystem::copy_file(wal, copy.string() + "-wal");
    if (sqlite3_open_v2(copy.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      error_ = db_ != nullptr ? sqlite3_errmsg(db_) : "cannot open";
    }
  }
  ~StoreSnapshot() { sqlite3_close(db_); }
  StoreSnapshot(const StoreSnapshot&) = delete;
  StoreSnapshot& operator=(const StoreSnapshot&) = delete;

  // Every row of one statement, each column as text (NULL as none); an SQLite failure as the
  // only row's only value, prefixed "error: ".
  std::vector<std::vector<std::optional<std::string>>> rows(const std::string& sql) const {
    if (!error_.empty()) return {{"error: " + error_}};
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      return {{std::string("error: ") + sqlite3_errmsg(db_)}};
    }
    std::vector<std::vector<std::optional<std::string>>> out;
    int rc = 0;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      auto& row = out.emplace_back();
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
        if (text == nullptr) {
          row.emplace_back();
        } else {
          row.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, i))));
        }
      }
    }
    if (rc != SQLITE_DONE) out = {{std::string("error: ") + sqlite3_errmsg(db_)}};
    sqlite3_finalize(statement);
    return out;
  }

  // The first column of the first row; "" when there is none or it is NULL.
  std::string text(const std::string& sql) const {
    auto all = rows(sql);
    return all.empty() || all[0].empty() || !all[0][0] ? std::string() : *all[0][0];
  }

  // The first column of every row (NULL as "").
  std::vector<std::string> column(const std::string& sql) const {
    std::vector<std::string> out;
    for (auto& row : rows(sql)) out.push_back(row.empty() || !row[0] ? std::string() : *row[0]);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
  std::string error_;
};

}  // namespace fellgrove::testing
