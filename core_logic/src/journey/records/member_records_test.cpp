/*
 * Pins how the member and study-group records read and write JSON, including the exact error
 * texts. Most tests take a full sample, change one key with with_key, then read it or send it
 * through round_trip and compare. The error tables pair an input with its expected message, where
 * "<read>" marks an input that must succeed. Samples are written in declared key order with no
 * spaces, because they are compared with the written output character by character.
 */
#include "journey/records/member_records.hpp"

#include <string>

#include <gtest/gtest.h>

#include "journey/records/records_test_helpers.hpp"

namespace fellgrove::journey {
namespace {

using testing::error_of;
using testing::expect_errors;
using testing::must_read;
using testing::round_trip;
using testing::with_key;

// Gives each field a value and sets isBlocked and isMuted differently, so swapping those two in
// the schema would show up. The bio is empty beside two bio lines, which must not fill it.
constexpr std::string_view kMember =
    R"({"id":42,"displayName":"Ana Lee","searchAliases":["ana","lee"],"avatarUrl":"https://a/42",)"
    R"("isAdmin":false,"bio":"","bioLines":["Line one","Line two"],"isBlocked":true,"isMuted":false})";

// Holds ids without member records and a zero count beside two student ids, so any attempt to
// derive one from another would break the round trip.
constexpr std::string_view kGroup =
    R"({"id":"g1","cohortId":"k1","number":3,"name":"Circle 3","customName":"Dawn","studentIds":[42,43],)"
    R"("leaderIds":[7],"students":[],"leaders":[],"studentCount":0})";

// The added "email" key is unknown to the schema: it is ignored on reading and absent from the
// output.
TEST(MemberRecord, ReadsAndWritesEveryFieldInDeclaredOrder) {
  EXPECT_EQ(round_trip<WordpressJourneyMemberDto>(with_key(kMember, "email", R"("a@b.c")")), kMember);
}

// The input keys come in reverse order, yet the output follows the declared order.
TEST(MemberRecord, OnlyIdNameAndAdminFlagAreRequired) {
  EXPECT_EQ(round_trip<WordpressJourneyMemberDto>(R"({"isAdmin":true,"displayName":"N","id":-5})"),
            R"({"id":-5,"displayName":"N","searchAliases":[],"avatarUrl":"","isAdmin":true,"bio":"","bioLines":[],)"
            R"("isBlocked":false,"isMuted":false})");
  testing::expect_each_key_required<WordpressJourneyMemberDto>(kMember, {"id", "displayName", "isAdmin"});
}

// The two lenient texts swallow null, a number and a list. For the other fields null is not the
// same as an absent key: isBlocked may be left out but may not be null.
TEST(MemberRecord, LenientTextsAndStrictEverythingElse) {
  EXPECT_EQ(must_read<WordpressJourneyMemberDto>(with_key(kMember, "avatarUrl", "null")).avatar_url, "");
  EXPECT_EQ(must_read<WordpressJourneyMemberDto>(with_key(kMember, "avatarUrl", "5")).avatar_url, "");
  EXPECT_EQ(must_read<WordpressJourneyMemberDto>(with_key(kMember, "bio", "[]")).bio, "");
  // Integers are not coerced: "42" and even 42.0 are refused. 9223372036854775808 is one above the
  // signed 64-bit maximum, so it is reported as an invalid value, not an invalid type.
  testing::expect_key_errors<WordpressJourneyMemberDto>(kMember, {
      {"displayName", "null", "invalid type: null, expected a string"},
      {"isBlocked", "null", "invalid type: null, expected a boolean"},
      {"searchAliases", "null", "invalid type: null, expected a sequence"},
      {"searchAliases", R"(["a",1])", "invalid type: integer `1`, expected a string"},
      {"bioLines", R"([null])", "invalid type: null, expected a string"},
      {"id", R"("42")", R"(invalid type: string "42", expected i64)"},
      {"id", "42.0", "invalid type: floating point `42.0`, expected i64"},
      {"id", "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
  });
  EXPECT_TRUE(must_read<WordpressJourneyMemberDto>(with_key(kMember, "searchAliases", "[]")).search_aliases.empty());
}

// The first row stops after isAdmin and accepts null for the lenient avatar, and the last four
// fields take defaults. In the second row positions 2 and 3 may be missing, so the reader gets as
// far as position 4 and reports that. Ten elements are too many for nine fields.
TEST(MemberRecord, ArrayFormNeedsIdNameAndAdminFlag) {
  expect_errors<WordpressJourneyMemberDto>({
      {R"([1,"N",[],null,false])", "<read>"},
      {R"([1,"N"])", "invalid length 4, expected struct WordpressJourneyMemberDto with 9 elements"},
      {R"([1])", "invalid length 1, expected struct WordpressJourneyMemberDto with 9 elements"},
      {R"([1,"N",[],"",false,"",[],false,false,0])", "invalid length 10, expected fewer elements in array"},
  });
}

TEST(MembersRecord, RepliesAsTheBareListOfMembers) {
  auto members = must_read<WordpressJourneyMembersDto>("{\"members\":[" + std::string(kMember) + "]}");
  EXPECT_EQ(to_json_reply(std::move(members.members)), "[" + std::string(kMember) + "]");
  EXPECT_EQ(to_json_reply(must_read<WordpressJourneyMembersDto>("{}").members), "[]");
  EXPECT_EQ(to_json_reply(must_read<WordpressJourneyMembersDto>(R"({"members":[]})").members), "[]");
  EXPECT_TRUE(must_read<WordpressJourneyMembersDto>("[]").members.empty());
  // The c_str() pointers come from temporary strings that live until the end of this call, so the
  // table must not be stored for later use. The last row shows one bad member failing the whole
  // list, with the message naming the first missing field in declared order: isAdmin is missing
  // too.
  expect_errors<WordpressJourneyMembersDto>({
      // A bare array of members is the array form: its first element must be the list.
      {("[" + std::string(kMember) + "]").c_str(), "invalid type: map, expected a sequence"},
      {R"({"members":null})", "invalid type: null, expected a sequence"},
      {("{\"members\":[" + std::string(kMember) + ",{\"id\":1}]}").c_str(), "missing field `displayName`"},
  });
}

// The leader is given with three keys but would be written with all nine, so the text cannot match
// the input. This case compares records after a second read instead, and only the plain sample
// compares text.
TEST(StudyGroupRecord, ReadsAndWritesEveryFieldInDeclaredOrder) {
  const std::string with_members = with_key(with_key(kGroup, "students", "[" + std::string(kMember) + "]"),
                                            "leaders", R"([{"id":7,"displayName":"L","isAdmin":true}])");
  auto group = must_read<WordpressJourneyStudyGroupDto>(with_members);
  EXPECT_EQ(group.student_ids, (std::vector<std::int64_t>{42, 43}));
  EXPECT_EQ(group.student_count, 0);  // never counted from the ids
  ASSERT_EQ(group.leaders.size(), 1u);
  EXPECT_EQ(must_read<WordpressJourneyStudyGroupDto>(to_json_reply(group)), group);
  EXPECT_EQ(round_trip<WordpressJourneyStudyGroupDto>(kGroup), kGroup);
}

TEST(StudyGroupRecord, DefaultsAndErrors) {
  EXPECT_EQ(round_trip<WordpressJourneyStudyGroupDto>(R"({"id":"g","cohortId":"k","number":1,"name":"N"})"),
            R"({"id":"g","cohortId":"k","number":1,"name":"N","customName":"","studentIds":[],"leaderIds":[],)"
            R"("students":[],"leaders":[],"studentCount":0})");
  testing::expect_each_key_required<WordpressJourneyStudyGroupDto>(kGroup, {"id", "cohortId", "number", "name"});
  // Errors inside nested members surface with the member's own message and no hint of the list or
  // index they came from.
  testing::expect_key_errors<WordpressJourneyStudyGroupDto>(kGroup, {
      {"studentIds", R"([42,"43"])", R"(invalid type: string "43", expected i64)"},
      {"leaderIds", "null", "invalid type: null, expected a sequence"},
      {"students", R"([{"id":1}])", "missing field `displayName`"},
      {"students", R"([1])", "invalid type: integer `1`, expected struct WordpressJourneyMemberDto"},
      {"studentCount", "null", "invalid type: null, expected i64"},
  });
  expect_errors<WordpressJourneyStudyGroupDto>({
      {R"(["g","k",1,"N"])", "<read>"},
      {R"(["g","k",1])", "invalid length 3, expected struct WordpressJourneyStudyGroupDto with 10 elements"},
  });
}

// The group sample is embedded as it stands, so a change to the group's written form also affects
// this test.
TEST(StudyGroupsRecord, ReadsGroupsAndTheMembersOwnGroup) {
  const std::string groups = "{\"currentUserId\":42,\"isAdmin\":false,\"myGroupId\":\"g1\",\"groups\":[" +
                             std::string(kGroup) + "]}";
  EXPECT_EQ(round_trip<WordpressJourneyStudyGroupsDto>(groups), groups);
  EXPECT_EQ(round_trip<WordpressJourneyStudyGroupsDto>(R"({"currentUserId":42,"isAdmin":true,"myGroupId":5})"),
            R"({"currentUserId":42,"isAdmin":true,"myGroupId":"","groups":[]})");
  // Two elements are enough in array form, since the group id and the list may be left out; a
  // fifth element is refused.
  expect_errors<WordpressJourneyStudyGroupsDto>({
      {R"({"currentUserId":42})", "missing field `isAdmin`"},
      {R"({"isAdmin":true})", "missing field `currentUserId`"},
      {R"({"currentUserId":42,"isAdmin":true,"groups":null})", "invalid type: null, expected a sequence"},
      {R"({"currentUserId":42,"isAdmin":true,"groups":[{"id":"g","cohortId":"k","number":1}]})",
       "missing field `name`"},
      {"[42,false]", "<read>"},
      {"[42]", "invalid length 1, expected struct WordpressJourneyStudyGroupsDto with 4 elements"},
      {"[42,false,\"g\",[],0]", "invalid length 5, expected fewer elements in array"},
  });
}

}  // namespace
}  // namespace fellgrove::journey
