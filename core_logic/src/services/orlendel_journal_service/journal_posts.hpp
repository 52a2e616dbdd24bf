#pragma once
// The partner journal's posts as local `ORLJournalEntry` elements: the post reply of the partner
// site is written post by post (created or replaced whole under the fixed id
// "ORL-JOURNAL-WP-{id}", a new revision each time), and the cached elements are listed back as
// `JournalPostView` records, newest first, at most 24, each with its featured image inline when
// the image cache holds it. Only plain text (html_text.hpp) is ever stored.
//
// A post that cannot be read is skipped with a warning in the log, so one bad post does not
// stop every later refresh; a store error still ends the refresh. Nothing here removes a post.
// No state or lock of its own: each store operation is serialised by the store.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "element/element.hpp"
#include "log/log_state.hpp"
#include "services/api_layer/calls/api_call.hpp"
#include "storage/storage_state.hpp"
#include "support/core_error.hpp"

namespace fellgrove::journal {

inline constexpr std::string_view kJournalEntryType = "ORLJournalEntry";
inline constexpr std::string_view kPostsEndpoint = "wordpress/orlendel-posts";
inline constexpr std::size_t kListedJournalEntries = 24;

struct JournalPostView {
  std::string id;
  std::string slug;
  std::string title;
  std::string excerpt;
  std::string body;
  std::string permalink;
  std::string featured_image_url;  // a data URL of the cached image, or empty
  std::string featured_image_alt;
  std::string published_at;
  std::string modified_at;
  std::int64_t estimated_minutes = 1;

  friend bool operator==(const JournalPostView&, const JournalPostView&) = default;
};

struct JournalRefreshView {
  std::vector<JournalPostView> entries;
  bool using_cached_content = false;
};

// The reply's JSON body, which must be an array of posts.
Result<nlohmann::json> check_posts_reply(api::ApiCallOutcome reply);

// Writes every readable post and answers the distinct, non-empty featured-image addresses in the
// order they first occur. Unreadable posts are logged to `log` and skipped.
Result<std::vector<std::string>> refresh_journal_posts(StorageState& storage, const nlohmann::json& posts,
                                                       LogState& log);

// One post as its element and its featured-image address (empty when it has none).
Result<std::pair<Element, std::string>> journal_post_element(const nlohmann::json& post);

Result<std::vector<JournalPostView>> list_journal_entries(StorageState& storage);
Result<JournalPostView> journal_entry_from_element(StorageState& storage, const Element& element);

// Words / 220 rounded up, at least 1.
std::int64_t estimate_reading_minutes(std::string_view text);

// The post's text under `key` then "rendered".
Result<std::string> rendered_post_text(const nlohmann::json& post, std::string_view key);
// The trimmed, non-blank text under `key`.
Result<std::string> required_post_text(const nlohmann::json& post, std::string_view key, std::string_view post_id);
// The trimmed, non-blank text attribute `name` of a stored entry.
Result<std::string> required_journal_attribute(const nlohmann::json& attributes, std::string_view name);

// Compact JSON with the members in declared order.
nlohmann::ordered_json journal_entry_json(const JournalPostView& entry);
nlohmann::ordered_json journal_reply_json(const JournalRefreshView& reply);
std::string serialize_journal_entry(const JournalPostView& entry);
std::string serialize_journal_reply(const JournalRefreshView& reply);

}  // namespace fellgrove::journal
