#pragma once
// Test helpers for the element store: a temporary product folder per test, a small type registry
// written inline, and a second, raw connection to the same file for looking behind the store.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/boot_config.hpp"
#include "element/element_type_registry.hpp"
#include "storage/storage_state.hpp"
#include "support/temp_folder.hpp"

namespace fellgrove::testing {

// Users (User with an exposed Email, Session), Settings (UserSetting), IAM (IAMStructure),
// Vault (Secret, encrypted; Note, not), Lab (Gadget with typed exposed columns), Other (Stray).
inline constexpr const char* kUsersYaml = R"(USERS:
  ElementTypes:
    User:
      ExposedAttributesLocal: [Email, email, " "]
      TypeSchema:
        Attributes:
          - Name: {AttributeType: string}
          - Email: {AttributeType: string}
    Session:
      TypeSchema:
        Attributes:
          - Token: {AttributeType: string}
)";
inline constexpr const char* kSettingsYaml = R"(SETTINGS:
  ElementTypes:
    UserSetting:
      TypeSchema:
        Attributes:
          - SettingName: {AttributeType: string}
    UserSettingsGroup:
      TypeSchema:
        Attributes:
          - GroupName: {AttributeType: string}
)";
inline constexpr const char* kIamYaml = R"(IAM:
  ElementTypes:
    IAMStructure:
      TypeSchema:
        Attributes:
          - IAMNodes: {AttributeType: object}
)";
inline constexpr const char* kVaultYaml = R"(VAULT:
  ElementTypes:
    Secret:
      Encryption: true
    Note:
      SaveSchema: "json, utf-8"
)";
inline constexpr const char* kLabYaml = R"(LAB:
  ElementTypes:
    Gadget:
      ExposedAttributesLocal: [Score, Ratio, Flag, Title, Made, Missing]
      TypeSchema:
        Attributes:
          - Score: {AttributeType: integer}
          - Ratio: {AttributeType: Double}
          - Flag: {AttributeType: Boolean}
          - Title: {AttributeType: string}
          - Made: {AttributeType: datetime}
)";
inline constexpr const char* kOtherYaml = R"(OTHER:
  ElementTypes:
    Stray:
      TypeSchema:
        Attributes:
          - Thing: {AttributeType: string}
)";

inline std::shared_ptr<const TypeRegistry> test_registry() {
  static const std::shared_ptr<const TypeRegistry> registry = [] {
    std::vector<YamlSchemaText> texts = {{"Users.YAML", kUsersYaml}, {"Settings.YAML", kSettingsYaml},
                                         {"IAM.YAML", kIamYaml},     {"Vault.yaml", kVaultYaml},
                                         {"Lab.YAML", kLabYaml},     {"Other.YAML", kOtherYaml}};
    return std::make_shared<const TypeRegistry>(TypeRegistry::from_texts(texts));
  }();
  return registry;
}

inline const std::vector<std::string>& enabled_test_dimensions() {
  static const std::vector<std::string> dims = {"Users", "Settings", "IAM", "Vault", "Lab"};
  return dims;
}

inline BootConfig boot_config_in(const std::filesystem::path& folder) {
  BootConfig config;
  config.user_data_folder = folder.string();
  return config;
}

inline std::shared_ptr<StorageState> open_test_store(const std::filesystem::path& folder) {
  const auto& dims = enabled_test_dimensions();
  auto store = new_storage_state(boot_config_in(folder), "Test Product", "com.example.test",
                                 std::span<const std::string>(dims), test_registry());
  EXPECT_TRUE(store.has_value()) << (store ? "" : fmt_core_error(store.error()));
  return store ? *store : nullptr;
}

// A real element store over the built-in element types in a temporary folder, opened with the
// given dimensions.
class BuiltinStore {
 public:
  explicit BuiltinStore(std::vector<std::string> dimensions, std::string_view product = "Builtin Test") {
    auto store = new_storage_state(boot_config_in(folder_.path()), product, "com.example.builtin",
                                   std::span<const std::string>(dimensions));
    EXPECT_TRUE(store) << fmt_core_error(store.error());
    if (!store) return;
    auto opened = (*store)->initialize_storage();
    EXPECT_TRUE(opened) << fmt_core_error(opened.error());
    store_ = *store;
  }
  StorageState& operator*() const { return *store_; }
  StorageState* operator->() const { return store_.get(); }
  explicit operator bool() const { return store_ != nullptr; }
  const std::filesystem::path& folder() const { return folder_.path(); }

 private:
  TempFolder folder_;
  std::shared_ptr<StorageState> store_;
};

// A raw connection to the store's file, for checking and tampering behind its back.
class RawDatabase {
 public:
  explicit RawDatabase(const std::filesystem::path& file) {
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(db_, 2000);
  }
  ~RawDatabase() { sqlite3_close_v2(db_); }
  RawDatabase(const RawDatabase&) = delete;
  RawDatabase& operator=(const RawDatabase&) = delete;

  void exec(const std::string& sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << " in " << sql;
    sqlite3_free(error);
  }

  // Every row of a query, each column as text ("NULL" for null).
  std::vector<std::vector<std::string>> rows(const std::string& sql) {
    std::vector<std::vector<std::string>> out;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        row.emplace_back(t ? t : "NULL");
      }
      out.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return out;
  }

  std::vector<std::string> column(const std::string& sql) {
    std::vector<std::string> out;
    for (auto& row : rows(sql)) out.push_back(row.empty() ? "" : row[0]);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline Element make_element(std::string id, std::string type) {
  Element e;
  e.element_id = std::move(id);
  e.element_type = std::move(type);
  return e;
}

}  // namespace fellgrove::testing
