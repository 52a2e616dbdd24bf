#include "storage/deferred_sync.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <utility>

#include "storage/busy_retry.hpp"

namespace fellgrove {

namespace {

constexpr int kNormalSync = 1;

Status set_sync_level(StoreConnection& connection, int level) {
  auto ran = connection.run(fmt::format("PRAGMA synchronous = {}", level));
  if (!ran) return fail(storage_error_from(ran.error()));
  return {};
}

}  // namespace

bool commits_without_disk_wait(std::string_view element_type) {
  return element_type == "APIRequest" || element_type == "APIResponse";
}

Result<int> sync_level(StoreConnection& connection) {
  auto lease = connection.prepare("PRAGMA synchronous");
  if (!lease) return fail(storage_error_from(lease.error()));
  const int rc = sqlite3_step(lease->get());
  if (rc != SQLITE_ROW) return fail(storage_error_from(sqlite_failure(connection.handle(), rc)));
  return sqlite3_column_int(lease->get(), 0);
}

Result<DeferredSync> DeferredSync::begin(StoreConnection& connection) {
  auto level = sync_level(connection);
  if (!level) return fail(std::move(level.error()));
  if (*level > kNormalSync) {
    if (auto set = set_sync_level(connection, kNormalSync); !set) return fail(std::move(set.error()));
  }
  return DeferredSync(connection, *level);
}

DeferredSync::DeferredSync(DeferredSync&& other) noexcept
    : connection_(other.connection_), level_(std::exchange(other.level_, std::nullopt)) {}

DeferredSync::~DeferredSync() {
  // Setting the level touches no file and takes no lock; it fails only when the connection is
  // unusable, and then no later commit can run on it either.
  if (level_ && *level_ > kNormalSync) (void)set_sync_level(*connection_, *level_);
}

}  // namespace fellgrove
