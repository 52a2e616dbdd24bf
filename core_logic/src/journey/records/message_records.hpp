/*
 * Declares the message, message list, read receipt and report structs, each with a RecordSchema
 * table that the record codec uses for both reading and writing. Entry order sets the written key
 * order and the positions of the array form. Apart from recipientType, the two study-group texts
 * and the message list, the fields are required, so a reply lacking one fails as a whole. The one
 * computed default comes from default_recipient_type, which the reader applies, not the struct.
 */
#pragma once
// The cohort's private and study-group messages, the read receipt of one conversation and the
// record of one content report. Nothing is derived: every value is carried as the partner site
// sent it, or its default when absent. Plain values.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "journey/records/record_codec.hpp"

namespace fellgrove::journey {

// The recipient type of a message that names none: a new text "direct".
std::string default_recipient_type();

// A message built in code starts with an empty recipient_type; "direct" appears only when the
// reader finds the key absent. Code that creates messages must set it.
struct WordpressJourneyMessageDto {
  std::string id;
  std::string cohort_id;
  std::int64_t sender_id = 0;
  std::string sender_name;
  std::int64_t recipient_id = 0;  // 0 for a study-group message
  std::string recipient_name;
  std::string recipient_type;  // "group", "direct" or whatever the site sends
  std::string study_group_id;
  std::string study_group_name;
  std::string body;
  std::int64_t created_at = 0;
  // Unread must be sent as the number 0: null or a missing key fails the read.
  std::int64_t read_at = 0;  // 0 while unread

  friend bool operator==(const WordpressJourneyMessageDto&, const WordpressJourneyMessageDto&) = default;
};

// One malformed message fails the whole list, so no partial list comes out.
struct WordpressJourneyMessagesDto {
  std::int64_t current_user_id = 0;
  std::vector<WordpressJourneyMessageDto> messages;

  friend bool operator==(const WordpressJourneyMessagesDto&, const WordpressJourneyMessagesDto&) = default;
};

// All four are integers, marked included: true is refused there, 3 is accepted.
struct WordpressJourneyMessageReadDto {
  std::int64_t current_user_id = 0;
  std::int64_t partner_id = 0;
  std::int64_t marked = 0;
  std::int64_t read_at = 0;

  friend bool operator==(const WordpressJourneyMessageReadDto&, const WordpressJourneyMessageReadDto&) = default;
};

// target_kind is carried as free text with no check against known kinds, so code that branches on
// it must handle unfamiliar values.
struct WordpressJourneyReportDto {
  std::string id;
  std::string target_kind;
  std::string target_id;
  std::string cohort_id;
  std::int64_t week_number = 0;
  std::int64_t created_at = 0;

  friend bool operator==(const WordpressJourneyReportDto&, const WordpressJourneyReportDto&) = default;
};

template <>
struct RecordSchema<WordpressJourneyMessageDto> {
  using R = WordpressJourneyMessageDto;
  static constexpr std::string_view name = "WordpressJourneyMessageDto";
  static constexpr bool readable = true;
  static constexpr bool writable = true;
  // The optional entries sit at positions 6 to 8 with required ones after them, so the array form
  // needs all 12 elements. Moving an entry shifts the meaning of each later position.
  static constexpr std::array fields{
      required<&R::id>("id"),
      required<&R::cohort_id>("cohortId"),
      required<&R::sender_id>("senderId"),
      required<&R::sender_name>("senderName"),
      required<&R::recipient_id>("recipientId"),
      required<&R::recipient_name>("recipientName"),
      defaulted_by<&R::recipient_type, &default_recipient_type>("recipientType"),
      lenient<&R::study_group_id>("studyGroupId"),
      lenient<&R::study_group_name>("studyGroupName"),
      required<&R::body>("body"),
      required<&R::created_at>("createdAt"),
      required<&R::read_at>("readAt"),
  };
};

// Only the user id is required: [7] reads as user 7 with no messages.
template <>
struct RecordSchema<WordpressJourneyMessagesDto> {
  using R = WordpressJourneyMessagesDto;
  static constexpr std::string_view name = "WordpressJourneyMessagesDto";
  static constexpr bool readable = true;
  static constexpr bool writable = true;
  static constexpr std::array fields{
      required<&R::current_user_id>("currentUserId"),
      defaulted<&R::messages>("messages"),
  };
};

template <>
struct RecordSchema<WordpressJourneyMessageReadDto> {
  using R = WordpressJourneyMessageReadDto;
  static constexpr std::string_view name = "WordpressJourneyMessageReadDto";
  static constexpr bool readable = true;
  static constexpr bool writable = true;
  // With every entry required, the array form must have exactly four elements: three or five both
  // fail.
  static constexpr std::array fields{
      required<&R::current_user_id>("currentUserId"),
      required<&R::partner_id>("partnerId"),
      required<&R::marked>("marked"),
      required<&R::read_at>("readAt"),
  };
};

template <>
struct RecordSchema<WordpressJourneyReportDto> {
  using R = WordpressJourneyReportDto;
  static constexpr std::string_view name = "WordpressJourneyReportDto";
  static constexpr bool readable = true;
  static constexpr bool writable = true;
  // A week number of 0 is a valid value, but leaving the key out is an error.
  static constexpr std::array fields{
      required<&R::id>("id"),
      required<&R::target_kind>("targetKind"),
      required<&R::target_id>("targetId"),
      required<&R::cohort_id>("cohortId"),
      required<&R::week_number>("weekNumber"),
      required<&R::created_at>("createdAt"),
  };
};

}  // namespace fellgrove::journey
