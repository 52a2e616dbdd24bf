/*
 * Ties the members of two records to their JSON keys, so that one table per record drives both
 * reading and writing through the codec in record_codec.hpp. An entry made with required fails the
 * reading when its key is absent, while defaulted keeps the member's initial value. The order of a
 * table is part of the format: it sets the order of the written keys, the position of each value
 * in the array form and which missing key is reported first.
 */
#pragma once
// Discussion posts (with their replies, nested to any depth the JSON reading admits) and journal
// entries, as the partner site sends them and as the commands hand them back. Plain values.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "journey/records/record_codec.hpp"

namespace fellgrove::journey {

struct SeraluneCommentDto {
  std::string id;
  std::string parent_id;  // empty for a top-level post
  std::string cohort_id;
  std::int64_t week_number = 0;
  std::int64_t author_id = 0;
  std::string author_name;
  std::string author_avatar_url;
  std::string body;
  std::int64_t created_at = 0;
  // A vector of the type still being defined is allowed since C++17, which lets a reply hold its
  // own replies by value.
  std::vector<SeraluneCommentDto> replies;

  friend bool operator==(const SeraluneCommentDto&, const SeraluneCommentDto&) = default;
};

struct SeraluneJournalEntryDto {
  std::string id;
  std::string cohort_id;
  std::int64_t week_number = 0;
  std::int64_t lesson_number = 0;  // 0: tied to no lesson
  std::string author_name;
  std::string body;
  std::string emotion;         // comma-joined emotion keys, passed through
  std::string audio_data_url;  // empty without a voice note
  std::string audio_file_id;
  bool is_public = false;
  bool can_edit = false;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;

  friend bool operator==(const SeraluneJournalEntryDto&, const SeraluneJournalEntryDto&) = default;
};

template <>
struct RecordSchema<SeraluneCommentDto> {
  using R = SeraluneCommentDto;
  static constexpr std::string_view name = "SeraluneCommentDto";
  static constexpr bool readable = true;
  static constexpr bool writable = true;
  // replies is defaulted and comes last, so the array form can stop after nine values. parentId is
  // defaulted too but sits second, so an array has to fill its slot before cohortId can follow.
  static constexpr std::array fields{
      required<&R::id>("id"),
      defaulted<&R::parent_id>("parentId"),
      required<&R::cohort_id>("cohortId"),
      required<&R::week_number>("weekNumber"),
      defaulted<&R::author_id>("authorId"),
      required<&R::author_name>("authorName"),
      defaulted<&R::author_avatar_url>("authorAvatarUrl"),
      required<&R::body>("body"),
      required<&R::created_at>("createdAt"),
      defaulted<&R::replies>("replies"),
  };
};

template <>
struct RecordSchema<SeraluneJournalEntryDto> {
  using R = SeraluneJournalEntryDto;
  static constexpr std::string_view name = "SeraluneJournalEntryDto";
  static constexpr bool readable = true;
  static constexpr bool writable = true;
  // Both defaulted keys stand before required ones, so an array must carry all thirteen values,
  // although an object may leave out lessonNumber and canEdit. The audio keys have to be present
  // even without a voice note, then with empty texts.
  static constexpr std::array fields{
      required<&R::id>("id"),
      required<&R::cohort_id>("cohortId"),
      required<&R::week_number>("weekNumber"),
      defaulted<&R::lesson_number>("lessonNumber"),
      required<&R::author_name>("authorName"),
      required<&R::body>("body"),
      required<&R::emotion>("emotion"),
      required<&R::audio_data_url>("audioDataUrl"),
      required<&R::audio_file_id>("audioFileId"),
      required<&R::is_public>("isPublic"),
      defaulted<&R::can_edit>("canEdit"),
      required<&R::created_at>("createdAt"),
      required<&R::updated_at>("updatedAt"),
  };
};

}  // namespace fellgrove::journey
