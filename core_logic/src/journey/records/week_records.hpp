/*
 * Builds the week record out of comment, journal, video and resource records, each read through
 * its own schema table, so a fault in any nested record fails the whole week. The video and
 * completion records can be read and written, while the week table turns writing off. Keys are
 * matched by name in the object form and by table position in the array form.
 */
#pragma once
// One cohort week as the partner site replies with it (read only: the week view is built from
// it), a week's meeting video and one lesson's completion mark (read and written back
// unchanged). Plain values that own their nested records.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "journey/records/discussion_records.hpp"
#include "journey/records/record_codec.hpp"
#include "journey/records/resource_records.hpp"

namespace fellgrove::journey {

struct WordpressJourneyMeetingVideoDto {
  std::string id;
  std::string cohort_id;
  std::int64_t week_number = 0;
  std::string title;
  std::string video_url;
  std::int64_t updated_at = 0;

  friend bool operator==(const WordpressJourneyMeetingVideoDto&, const WordpressJourneyMeetingVideoDto&) = default;
};

struct WordpressJourneyLessonCompletionDto {
  std::int64_t lesson_number = 0;
  bool completed = false;

  friend bool operator==(const WordpressJourneyLessonCompletionDto&,
                         const WordpressJourneyLessonCompletionDto&) = default;
};

struct WordpressJourneyWeekDto {
  std::vector<SeraluneCommentDto> discussions;
  std::vector<SeraluneJournalEntryDto> journals;
  // A missing key and an explicit null both give none. Any other value must be a full video
  // record, so "{}" is an error and not an empty video.
  std::optional<WordpressJourneyMeetingVideoDto> meeting_video;  // none: no video saved
  std::vector<WordpressJourneyResourceDto> resources;
  std::vector<std::int64_t> completed_lesson_numbers;  // as listed, repeats included

  friend bool operator==(const WordpressJourneyWeekDto&, const WordpressJourneyWeekDto&) = default;
};

template <>
struct RecordSchema<WordpressJourneyMeetingVideoDto> {
  using R = WordpressJourneyMeetingVideoDto;
  static constexpr std::string_view name = "WordpressJourneyMeetingVideoDto";
  static constexpr bool readable = true;
  static constexpr bool writable = true;
  static constexpr std::array fields{
      required<&R::id>("id"),
      required<&R::cohort_id>("cohortId"),
      required<&R::week_number>("weekNumber"),
      required<&R::title>("title"),
      required<&R::video_url>("videoUrl"),
      required<&R::updated_at>("updatedAt"),
  };
};

template <>
struct RecordSchema<WordpressJourneyLessonCompletionDto> {
  using R = WordpressJourneyLessonCompletionDto;
  static constexpr std::string_view name = "WordpressJourneyLessonCompletionDto";
  static constexpr bool readable = true;
  static constexpr bool writable = true;
  // Both entries are required, so a mark without "completed" is refused and does not fall back to
  // the false above.
  static constexpr std::array fields{
      required<&R::lesson_number>("lessonNumber"),
      required<&R::completed>("completed"),
  };
};

template <>
struct RecordSchema<WordpressJourneyWeekDto> {
  using R = WordpressJourneyWeekDto;
  static constexpr std::string_view name = "WordpressJourneyWeekDto";
  static constexpr bool readable = true;
  // The week is only taken in, so a change to this table affects what is accepted and no written
  // reply.
  static constexpr bool writable = false;
  // The two required lists come first, which lets the array form be as short as "[[],[]]". A new
  // required entry placed after the defaulted ones would force array senders to fill every place
  // before it.
  static constexpr std::array fields{
      required<&R::discussions>("discussions"),
      required<&R::journals>("journals"),
      defaulted<&R::meeting_video>("meetingVideo"),
      defaulted<&R::resources>("resources"),
      defaulted<&R::completed_lesson_numbers>("completedLessonNumbers"),
  };
};

}  // namespace fellgrove::journey
