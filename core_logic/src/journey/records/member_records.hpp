/*
 * Pairs each plain struct with a RecordSchema specialization, the table that the record codec
 * works from. The order of a table's entries is both the key order of written JSON and the
 * position order when a record arrives as an array. The kind of entry decides what a missing or
 * odd value does: required fails when absent, defaulted fills in when absent but refuses null, and
 * lenient also turns null or a wrong type into empty text. Study groups embed members, so a change
 * to the member table changes their JSON as well.
 */
#pragma once
// The cohort's member directory and its study groups. The directory is read as a record but
// replied as the bare list of its members (to_json_reply(std::move(dto.members))). Nothing is
// derived between fields ("studentCount" is not counted, "bio" and "bioLines" are independent).
// Plain values.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "journey/records/record_codec.hpp"

namespace fellgrove::journey {

// The id is signed and not range-checked beyond 64 bits: -5 reads and writes back as -5.
struct WordpressJourneyMemberDto {
  std::int64_t id = 0;
  std::string display_name;
  std::vector<std::string> search_aliases;
  std::string avatar_url;
  bool is_admin = false;
  std::string bio;
  std::vector<std::string> bio_lines;
  bool is_blocked = false;
  bool is_muted = false;

  // Compares the lists element by element, in order, so two members with the same aliases in
  // another order are unequal.
  friend bool operator==(const WordpressJourneyMemberDto&, const WordpressJourneyMemberDto&) = default;
};

struct WordpressJourneyMembersDto {
  std::vector<WordpressJourneyMemberDto> members;

  friend bool operator==(const WordpressJourneyMembersDto&, const WordpressJourneyMembersDto&) = default;
};

// The id lists and the member lists are separate inputs. A group may name students 42 and 43 while
// students is empty, so never index one list by the other.
struct WordpressJourneyStudyGroupDto {
  std::string id;
  std::string cohort_id;
  std::int64_t number = 0;
  std::string name;
  std::string custom_name;
  std::vector<std::int64_t> student_ids;
  std::vector<std::int64_t> leader_ids;
  std::vector<WordpressJourneyMemberDto> students;
  std::vector<WordpressJourneyMemberDto> leaders;
  std::int64_t student_count = 0;

  friend bool operator==(const WordpressJourneyStudyGroupDto&, const WordpressJourneyStudyGroupDto&) = default;
};

struct WordpressJourneyStudyGroupsDto {
  std::int64_t current_user_id = 0;
  bool is_admin = false;
  std::string my_group_id;
  std::vector<WordpressJourneyStudyGroupDto> groups;

  friend bool operator==(const WordpressJourneyStudyGroupsDto&, const WordpressJourneyStudyGroupsDto&) = default;
};

// A specialization must be declared before anything instantiates it, so keep it in this header
// beside its struct.
template <>
struct RecordSchema<WordpressJourneyMemberDto> {
  using R = WordpressJourneyMemberDto;
  static constexpr std::string_view name = "WordpressJourneyMemberDto";
  static constexpr bool readable = true;
  static constexpr bool writable = true;
  // In array form isAdmin is position 4, behind two optional entries. [1,"N"] therefore fails with
  // length 4, the first required position left unfilled, not with length 2.
  static constexpr std::array fields{
      required<&R::id>("id"),
      required<&R::display_name>("displayName"),
      defaulted<&R::search_aliases>("searchAliases"),
      lenient<&R::avatar_url>("avatarUrl"),
      required<&R::is_admin>("isAdmin"),
      lenient<&R::bio>("bio"),
      defaulted<&R::bio_lines>("bioLines"),
      defaulted<&R::is_blocked>("isBlocked"),
      defaulted<&R::is_muted>("isMuted"),
  };
};

template <>
struct RecordSchema<WordpressJourneyMembersDto> {
  using R = WordpressJourneyMembersDto;
  static constexpr std::string_view name = "WordpressJourneyMembersDto";
  static constexpr bool readable = true;
  static constexpr bool writable = false;  // replied as the bare list of members
  // With one defaulted entry, both {} and [] read as no members. A bare array of members fails,
  // because its first element is taken as the list itself.
  static constexpr std::array fields{
      defaulted<&R::members>("members"),
  };
};

template <>
struct RecordSchema<WordpressJourneyStudyGroupDto> {
  using R = WordpressJourneyStudyGroupDto;
  static constexpr std::string_view name = "WordpressJourneyStudyGroupDto";
  static constexpr bool readable = true;
  static constexpr bool writable = true;
  // The four required entries come first, so ["g","k",1,"N"] is the shortest array that reads.
  static constexpr std::array fields{
      required<&R::id>("id"),
      required<&R::cohort_id>("cohortId"),
      required<&R::number>("number"),
      required<&R::name>("name"),
      lenient<&R::custom_name>("customName"),
      defaulted<&R::student_ids>("studentIds"),
      defaulted<&R::leader_ids>("leaderIds"),
      defaulted<&R::students>("students"),
      defaulted<&R::leaders>("leaders"),
      defaulted<&R::student_count>("studentCount"),
  };
};

template <>
struct RecordSchema<WordpressJourneyStudyGroupsDto> {
  using R = WordpressJourneyStudyGroupsDto;
  static constexpr std::string_view name = "WordpressJourneyStudyGroupsDto";
  static constexpr bool readable = true;
  static constexpr bool writable = true;
  // A myGroupId of the wrong type, such as 5, becomes empty text, while a null groups list fails
  // the whole record.
  static constexpr std::array fields{
      required<&R::current_user_id>("currentUserId"),
      required<&R::is_admin>("isAdmin"),
      lenient<&R::my_group_id>("myGroupId"),
      defaulted<&R::groups>("groups"),
  };
};

}  // namespace fellgrove::journey
