/*
 * Maps the free words of a report to a fixed vocabulary. Both functions return views of string
 * literals, not of the input, so a result stays valid after the caller's text is gone.
 */
#include "services/orlendel_wordpress_service/report_keywords.hpp"

#include <string>
#include <utility>

#include "support/text.hpp"

namespace fellgrove::wordpress {

Result<std::string_view> normalize_report_reason(std::string_view reason) {
  const std::string_view trimmed = text::trim(reason);
  if (trimmed.empty()) return std::string_view("review");
  const std::string word = text::ascii_lowercase(trimmed);
  for (std::string_view known : {"spam", "safety", "harassment", "inappropriate", "other", "review"}) {
    // Returns the literal and not the lower-cased copy, which is destroyed on return.
    if (word == known) return known;
  }
  return fail(CoreError::validation("The report reason is not supported"));
}

Result<std::string_view> normalize_report_target_kind(std::string_view target_kind) {
  // Several inputs share one kind: "admin" and "share" both become "feed_post". A blank input
  // matches no entry and is refused, as there is no default here.
  static constexpr std::pair<std::string_view, std::string_view> kKinds[] = {
      {"feed_post", "feed_post"}, {"feed-post", "feed_post"},  {"admin", "feed_post"},
      {"share", "feed_post"},     {"discussion", "discussion"}, {"discussion_reply", "discussion_reply"},
      {"reply", "discussion_reply"}, {"journal", "journal"},   {"message", "message"},
  };
  const std::string word = text::ascii_lowercase(text::trim(target_kind));
  for (auto [input, kind] : kKinds) {
    if (word == input) return kind;
  }
  return fail(CoreError::validation("The report target type is not supported"));
}

}  // namespace fellgrove::wordpress
