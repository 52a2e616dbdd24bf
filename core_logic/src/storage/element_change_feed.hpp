#pragma once
// Which element rows a store connection has written, per element type: a count of the writes
// begun and the ids of the most recent ones. A reader that keeps something derived from a
// type's rows notes the count, and later asks which ids were written since then instead of
// reading every row again. Only the last `kKeptWrites` writes of a type are kept; a reader that
// fell further behind gets no list and reads the rows as it would without the feed.
//
// A write is noted when it begins, so a write that failed or was rolled back is listed too (the
// reader reads that row once more, finding it as it was). Writes through other connections are
// not seen here; SQLite's data version tells of them.
//
// Not thread-safe: it lives in its connection and is touched only under the store's connection
// lock.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fellgrove {

class ElementChangeFeed {
 public:
  static constexpr std::size_t kKeptWrites = 64;

  void note_write(std::string_view element_type, std::string_view element_id) {
    auto found = types_.find(element_type);
    if (found == types_.end()) found = types_.emplace(std::string(element_type), TypeWrites{}).first;
    TypeWrites& writes = found->second;
    writes.recent.emplace_back(++writes.count, std::string(element_id));
    if (writes.recent.size() > kKeptWrites) writes.recent.pop_front();
  }

  std::uint64_t write_count(std::string_view element_type) const {
    auto found = types_.find(element_type);
    return found == types_.end() ? 0 : found->second.count;
  }

  // The ids written after the count stood at `since`, each once and sorted; none when the feed
  // no longer holds every one of those writes.
  std::optional<std::vector<std::string>> written_since(std::string_view element_type, std::uint64_t since) const {
    const std::uint64_t now = write_count(element_type);
    if (since > now) return std::nullopt;
    if (since == now) return std::vector<std::string>();
    const TypeWrites& writes = types_.find(element_type)->second;
    if (writes.recent.empty() || writes.recent.front().first > since + 1) return std::nullopt;
    std::set<std::string_view> ids;
    for (const auto& [count, id] : writes.recent) {
      if (count > since) ids.insert(id);
    }
    return std::vector<std::string>(ids.begin(), ids.end());
  }

 private:
  struct TypeWrites {
    std::uint64_t count = 0;
    std::deque<std::pair<std::uint64_t, std::string>> recent;  // (count after the write, id), oldest first
  };
  std::map<std::string, TypeWrites, std::less<>> types_;
};

}  // namespace fellgrove
