#pragma once
// Test helpers for the boot sequence and the seeds: a store over the built-in definitions in a
// temporary folder, a sink that records (or refuses) events, boot hooks that pause, print and
// ensure instantly while recording what they were asked, and the endpoint registry of the
// default configuration.

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boot/boot_events.hpp"
#include "boot/boot_sequence.hpp"
#include "config/app_config.hpp"
#include "services/api_layer/registry/api_endpoint_registry.hpp"
#include "storage/storage_state.hpp"
#include "support/temp_folder.hpp"

namespace fellgrove::testing {

inline const std::set<std::string> kProductDimensions{"users", "settings", "iam",     "apis",
                                                      "content", "veyrith", "orlendel"};

// A store over the process-wide definitions; opened unless `open` is false.
class BootStore {
 public:
  explicit BootStore(std::set<std::string> dimensions = kProductDimensions, bool open = true)
      : store_(std::make_shared<StorageState>(folder_.path(), std::nullopt, std::move(dimensions), StoreTypes{})) {
    if (open) {
      auto opened = store_->initialize_storage();
      EXPECT_TRUE(opened.has_value()) << fmt_core_error(opened.error());
    }
  }

  const std::shared_ptr<StorageState>& store() const { return store_; }
  StorageState& operator*() const { return *store_; }
  StorageState* operator->() const { return store_.get(); }

  // Runs `sql` on a second connection to the database file and returns the first column of the
  // first row as text (empty when no row).
  std::string query(const std::string& sql) const {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(store_->database_path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
          sqlite3_step(statement) == SQLITE_ROW) {
        if (const auto* text = sqlite3_column_text(statement, 0)) out = reinterpret_cast<const char*>(text);
      } else {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
      }
      sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return out;
  }

  std::string table(std::string_view element_type) const { return store_->durable_table_spec(element_type).table_name; }

  std::string count(std::string_view element_type, const std::string& where = "1") const {
    return query("SELECT COUNT(*) FROM \"" + table(element_type) + "\" WHERE " + where);
  }

 private:
  TempFolder folder_;
  std::shared_ptr<StorageState> store_;
};

struct SentEvent {
  std::string event;
  nlohmann::ordered_json payload;
};

// Records every event; refuses the `fail_at`-th attempt (counted from 1) and every later one.
class RecordingSink final : public BootEventSink {
 public:
  explicit RecordingSink(std::optional<std::size_t> fail_at = std::nullopt) : fail_at_(fail_at) {}

  std::expected<void, std::string> emit(std::string_view event, const nlohmann::ordered_json& payload) override {
    ++attempts;
    if (fail_at_ && attempts >= *fail_at_) return std::unexpected(std::string("the page is gone"));
    sent.push_back({std::string(event), payload});
    return {};
  }

  std::size_t attempts = 0;
  std::vector<SentEvent> sent;

 private:
  std::optional<std::size_t> fail_at_;
};

// The endpoint registry as the setup step builds it from a configuration without app.ini: built
// once per test program (reading the texts is slow in a sanitizer build) and never changed.
inline std::shared_ptr<const api::ApiEndpointRegistry> default_configuration_endpoints() {
  static const std::shared_ptr<const api::ApiEndpointRegistry> registry = [] {
    auto built = api::configured_api_endpoint_registry(AppConfig{});
    EXPECT_TRUE(built.has_value()) << fmt_core_error(built.error());
    return built ? *built : nullptr;
  }();
  return registry;
}

// Hooks that never sleep: they record the pauses and the printed lines. The boot configuration
// is the default one; the endpoint step succeeds unless `ensure` is replaced.
struct RecordedHooks {
  std::vector<long> pauses_ms;
  std::vector<std::string> printed;
  BootHooks hooks;

  RecordedHooks() {
    hooks.pause = [this](std::chrono::milliseconds length) { pauses_ms.push_back(static_cast<long>(length.count())); };
    hooks.print_line = [this](std::string_view line) { printed.emplace_back(line); };
    hooks.ensure_endpoints = [](StorageState&) -> Status { return {}; };
  }
  RecordedHooks(const RecordedHooks&) = delete;
  RecordedHooks& operator=(const RecordedHooks&) = delete;
};

}  // namespace fellgrove::testing
