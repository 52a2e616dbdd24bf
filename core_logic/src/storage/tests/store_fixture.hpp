#pragma once
// Test helpers for the element store: a temporary product folder per test, a small type registry
// written inline, and a second, raw connection to the same file for looking behind the store.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "config/boot_config.hpp"
#include "element/element_type_registry.hpp"
#include "storage/storage_state.hpp"
#include "support/temp_folder.hpp"
#include "support/time.hpp"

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

// A call record as the API layer writes one (its type "APIRequest" or "APIResponse").
inline Element call_record(std::string id, std::string type = "APIRequest") {
  Element element = make_element(std::move(id), std::move(type));
  element.element_topic = "wordpress/orlendel-member";
  element.element_owner_id = "user-1";
  element.element_meta_data = R"({"correlation_id":")" + element.element_id + R"(","redacted":true})";
  element.element_data_blob = bytes_of(R"({"InputSource":"LocalDB","it":{"Method":"POST"}})");
  return element;
}

// One call's two records as the API layer stores them ("APIReq-" and "APIRes-" with the
// correlation id), requested at `requested_at`; the request alone while unanswered.
inline std::vector<Element> call_record_pair(std::string_view correlation, timefmt::Instant requested_at,
                                             bool answered = true) {
  const std::string at = timefmt::format_rfc3339_utc(requested_at, timefmt::Fraction::Millis);
  Element request = make_element(fmt::format("APIReq-{}", correlation), "APIRequest");
  request.element_data_blob = bytes_of(
      fmt::format(R"({{"InputSource":"LocalDB","InputSourceLocked":true,"it":{{"RequestedAt":"{}"}}}})", at));
  std::vector<Element> pair{request};
  if (!answered) return pair;
  Element response = make_element(fmt::format("APIRes-{}", correlation), "APIResponse");
  response.element_origin = request.element_id;
  response.element_data_blob = bytes_of(
      fmt::format(R"({{"InputSource":"API","InputSourceLocked":true,"it":{{"CompletedAt":"{}"}}}})", at));
  pair.push_back(response);
  return pair;
}

// A store over the built-in types of the APIs dimension in `folder`, opened; null when it fails.
inline std::shared_ptr<StorageState> open_records_store(const std::filesystem::path& folder) {
  const std::vector<std::string> dimensions = {"APIs"};
  auto store = new_storage_state(boot_config_in(folder), "Record Test", "com.example.records",
                                 std::span<const std::string>(dimensions));
  if (!store || !(*store)->initialize_storage()) return nullptr;
  return *store;
}

// Runs `work` in a child process that is killed (SIGKILL) as soon as `work` returns, with what
// it returned (the store it wrote through, say) still open; true when the child died so. A null
// answer means `work` failed: the child then exits instead. The child ends only so: it must not
// run the parent's test teardown. Fork with no store of the parent's open: a store's threads
// would not follow into the child, and locks they held would stay held there.
inline bool killed_right_after(const std::function<std::shared_ptr<void>()>& work) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    const std::shared_ptr<void> open = work();
    if (!open) ::_exit(3);
    ::kill(::getpid(), SIGKILL);
    ::_exit(4);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return false;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Runs `work(acknowledge)` in a child process, as killed_right_after does, and kills the child
// `delay` after it started; the numbers it acknowledged before it died, in order.
inline std::vector<int> acknowledged_before_kill(std::chrono::milliseconds delay,
                                                 const std::function<void(const std::function<void(int)>&)>& work) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return {};
  const pid_t child = ::fork();
  if (child < 0) return {};
  if (child == 0) {
    ::close(pipe_ends[0]);
    work([&](int n) { (void)!::write(pipe_ends[1], &n, sizeof n); });
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::this_thread::sleep_for(delay);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::vector<int> acknowledged;
  int n = 0;
  while (::read(pipe_ends[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n)) acknowledged.push_back(n);
  ::close(pipe_ends[0]);
  return acknowledged;
}

}  // namespace fellgrove::testing
