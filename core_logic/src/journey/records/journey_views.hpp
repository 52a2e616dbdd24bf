#pragma once
// The replies that the journey content commands build themselves: the journey overview
// (cohorts with their 75 weeks and the default cohort) and one week's page (local summary and
// lessons joined with the partner's week reply). Written only, never read. Plain values.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "journey/records/discussion_records.hpp"
#include "journey/records/record_codec.hpp"
#include "journey/records/week_records.hpp"

namespace fellgrove::journey {

struct SeraluneWeekSummaryView {
  std::string id;  // the local element id of the week
  std::string cohort_id;
  std::int64_t week_number = 0;
  std::string meeting_date;  // "%Y-%m-%d"
  std::string focus;
  std::vector<std::int64_t> lesson_numbers;
  bool has_meeting_video = false;

  friend bool operator==(const SeraluneWeekSummaryView&, const SeraluneWeekSummaryView&) = default;
};

struct SeraluneCohortView {
  std::string id;
  std::string title;
  std::string start_date;
  std::string end_date;
  std::string status;
  std::int64_t sort_order = 0;
  std::vector<SeraluneWeekSummaryView> weeks;

  friend bool operator==(const SeraluneCohortView&, const SeraluneCohortView&) = default;
};

struct SeraluneAccessView {
  std::string default_cohort_id;
  std::vector<SeraluneCohortView> cohorts;

  friend bool operator==(const SeraluneAccessView&, const SeraluneAccessView&) = default;
};

struct SeraluneLessonView {
  std::string section_id;
  std::string title;
  std::string plain_text;

  friend bool operator==(const SeraluneLessonView&, const SeraluneLessonView&) = default;
};

struct SeraluneConnectionView {
  std::string id{};
  std::string label{};
  std::string description{};
  std::string url{};
  std::string resource_type{};
  std::int64_t lesson_number = 0;
  std::int64_t sort_order = 0;
  std::int64_t updated_at = 0;

  friend bool operator==(const SeraluneConnectionView&, const SeraluneConnectionView&) = default;
};

struct SeraluneWeekView {
  SeraluneWeekSummaryView summary;
  std::vector<SeraluneLessonView> lessons;
  std::vector<SeraluneCommentDto> comments;
  std::vector<SeraluneJournalEntryDto> journal_entries;
  std::string meeting_video_id;
  std::string meeting_video_title;
  std::int64_t meeting_video_updated_at = 0;
  std::string meeting_embed_url;
  std::vector<SeraluneConnectionView> connections;
  std::vector<std::int64_t> completed_lesson_numbers;

  friend bool operator==(const SeraluneWeekView&, const SeraluneWeekView&) = default;
};

// One link of the week page from one resource of the week reply; the resource's cohort and
// week are not carried.
SeraluneConnectionView connection_from_resource(WordpressJourneyResourceDto resource);

// Moves the parts of the partner's week reply into a week view whose summary and lessons were
// built from local data and whose "meetingEmbedUrl" holds the stored week's meeting link
// (trimmed): every discussion, the journal entries the member may edit, the meeting video (its
// link replaces the stored one), the resources as connections and the completed lessons; last,
// the summary's "hasMeetingVideo" becomes whether the meeting link is non-empty.
void take_week_reply(SeraluneWeekView& view, WordpressJourneyWeekDto reply);

// The cohort that the interface opens: the last cohort whose status is exactly "enrolling" or
// "active", else the last cohort; empty when there are none. Expects `cohorts` in list order.
std::string default_cohort_id(const std::vector<SeraluneCohortView>& cohorts);

template <>
struct RecordSchema<SeraluneWeekSummaryView> {
  using R = SeraluneWeekSummaryView;
  static constexpr std::string_view name = "SeraluneWeekSummaryView";
  static constexpr bool readable = false;
  static constexpr bool writable = true;
  static constexpr std::array fields{
      written<&R::id>("id"),
      written<&R::cohort_id>("cohortId"),
      written<&R::week_number>("weekNumber"),
      written<&R::meeting_date>("meetingDate"),
      written<&R::focus>("focus"),
      written<&R::lesson_numbers>("lessonNumbers"),
      written<&R::has_meeting_video>("hasMeetingVideo"),
  };
};

template <>
struct RecordSchema<SeraluneCohortView> {
  using R = SeraluneCohortView;
  static constexpr std::string_view name = "SeraluneCohortView";
  static constexpr bool readable = false;
  static constexpr bool writable = true;
  static constexpr std::array fields{
      written<&R::id>("id"),
      written<&R::title>("title"),
      written<&R::start_date>("startDate"),
      written<&R::end_date>("endDate"),
      written<&R::status>("status"),
      written<&R::sort_order>("sortOrder"),
      written<&R::weeks>("weeks"),
  };
};

template <>
struct RecordSchema<SeraluneAccessView> {
  using R = SeraluneAccessView;
  static constexpr std::string_view name = "SeraluneAccessView";
  static constexpr bool readable = false;
  static constexpr bool writable = true;
  static constexpr std::array fields{
      written<&R::default_cohort_id>("defaultCohortId"),
      written<&R::cohorts>("cohorts"),
  };
};

template <>
struct RecordSchema<SeraluneLessonView> {
  using R = SeraluneLessonView;
  static constexpr std::string_view name = "SeraluneLessonView";
  static constexpr bool readable = false;
  static constexpr bool writable = true;
  static constexpr std::array fields{
      written<&R::section_id>("sectionId"),
      written<&R::title>("title"),
      written<&R::plain_text>("plainText"),
  };
};

template <>
struct RecordSchema<SeraluneConnectionView> {
  using R = SeraluneConnectionView;
  static constexpr std::string_view name = "SeraluneConnectionView";
  static constexpr bool readable = false;
  static constexpr bool writable = true;
  static constexpr std::array fields{
      written<&R::id>("id"),
      written<&R::label>("label"),
      written<&R::description>("description"),
      written<&R::url>("url"),
      written<&R::resource_type>("resourceType"),
      written<&R::lesson_number>("lessonNumber"),
      written<&R::sort_order>("sortOrder"),
      written<&R::updated_at>("updatedAt"),
  };
};

template <>
struct RecordSchema<SeraluneWeekView> {
  using R = SeraluneWeekView;
  static constexpr std::string_view name = "SeraluneWeekView";
  static constexpr bool readable = false;
  static constexpr bool writable = true;
  static constexpr std::array fields{
      written<&R::summary>("summary"),
      written<&R::lessons>("lessons"),
      written<&R::comments>("comments"),
      written<&R::journal_entries>("journalEntries"),
      written<&R::meeting_video_id>("meetingVideoId"),
      written<&R::meeting_video_title>("meetingVideoTitle"),
      written<&R::meeting_video_updated_at>("meetingVideoUpdatedAt"),
      written<&R::meeting_embed_url>("meetingEmbedUrl"),
      written<&R::connections>("connections"),
      written<&R::completed_lesson_numbers>("completedLessonNumbers"),
  };
};

}  // namespace fellgrove::journey
