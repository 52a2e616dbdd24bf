/*
 * Gives the feed page and its items as structs, together with the schema tables by which the codec
 * reads and writes them. A page holds items and recent uploads, and an item holds comments from
 * discussion_records.hpp. Nested values are read by their own schemas, so a fault in one reply
 * fails its item and with it the whole page. The lenient entries give way instead: an absent key
 * also leaves an empty text.
 */
#pragma once
// One page of the cohort feed and one feed item with its replies. Five texts of an item are
// lenient: a JSON string gives its text, any other value an empty text. Plain values.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "journey/records/discussion_records.hpp"
#include "journey/records/record_codec.hpp"
#include "journey/records/resource_records.hpp"

namespace fellgrove::journey {

struct WordpressJourneyFeedItemDto {
  std::string id;    // opaque: "admin-post-...", "journal-...", "discussion-..."
  std::string kind;  // "admin", "share", "journal", "discussion"; not checked
  std::string title;
  std::string parent_id;
  std::int64_t author_id = 0;
  std::string author_name;
  std::string author_avatar_url;
  std::string body;
  std::string tag;  // empty for none; not checked
  std::string cohort_id;
  std::int64_t week_number = 0;
  std::int64_t lesson_number = 0;
  std::int64_t created_at = 0;
  std::string permalink;
  bool can_edit = false;
  // Replies follow the stricter comment schema: a null parentId is an error there, although the
  // item's own parentId accepts it.
  std::vector<SeraluneCommentDto> replies;
  std::string audio_data_url;
  std::string audio_file_id;

  friend bool operator==(const WordpressJourneyFeedItemDto&, const WordpressJourneyFeedItemDto&) = default;
};

struct WordpressJourneyFeedDto {
  std::vector<WordpressJourneyFeedItemDto> items;
  std::vector<WordpressJourneyRecentUploadDto> recent_uploads;

  friend bool operator==(const WordpressJourneyFeedDto&, const WordpressJourneyFeedDto&) = default;
};

template <>
struct RecordSchema<WordpressJourneyFeedItemDto> {
  using R = WordpressJourneyFeedItemDto;
  static constexpr std::string_view name = "WordpressJourneyFeedItemDto";
  static constexpr bool readable = true;
  static constexpr bool writable = true;
  // The kind of entry decides what null does: in tag it gives an empty text, in title or canEdit
  // it fails the item. The four entries after permalink can all be absent, so the array form needs
  // fourteen of the eighteen values; a required entry added at the end would make all the
  // positions before it necessary.
  static constexpr std::array fields{
      required<&R::id>("id"),
      required<&R::kind>("kind"),
      required<&R::title>("title"),
      lenient<&R::parent_id>("parentId"),
      defaulted<&R::author_id>("authorId"),
      required<&R::author_name>("authorName"),
      lenient<&R::author_avatar_url>("authorAvatarUrl"),
      required<&R::body>("body"),
      lenient<&R::tag>("tag"),
      required<&R::cohort_id>("cohortId"),
      required<&R::week_number>("weekNumber"),
      defaulted<&R::lesson_number>("lessonNumber"),
      required<&R::created_at>("createdAt"),
      required<&R::permalink>("permalink"),
      defaulted<&R::can_edit>("canEdit"),
      defaulted<&R::replies>("replies"),
      lenient<&R::audio_data_url>("audioDataUrl"),
      lenient<&R::audio_file_id>("audioFileId"),
  };
};

template <>
struct RecordSchema<WordpressJourneyFeedDto> {
  using R = WordpressJourneyFeedDto;
  static constexpr std::string_view name = "WordpressJourneyFeedDto";
  static constexpr bool readable = true;
  static constexpr bool writable = true;
  // Either list may be absent, so both {} and [] read as an empty page, while null for a list is
  // refused.
  static constexpr std::array fields{
      defaulted<&R::items>("items"),
      defaulted<&R::recent_uploads>("recentUploads"),
  };
};

}  // namespace fellgrove::journey
