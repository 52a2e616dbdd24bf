/*
 * Checks the form and spread of drawn room codes, the matching of typed codes against a room's
 * code, and the exact JSON text of the room info reply.
 */
#include "commands/interview/room_code.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "commands/interview/interview_state.hpp"

namespace solvenar::interview {
namespace {

TEST(RoomCode, ACodeIsSixDigitsAndCodesDiffer) {
  std::set<std::string> codes;
  for (int i = 0; i < 50; ++i) {
    auto code = new_room_code();
    // Stops the test here on a failed draw, since the lines below read the value.
    ASSERT_TRUE(code.has_value());
    EXPECT_THAT(*code, ::testing::MatchesRegex("[0-9]{6}"));
    codes.insert(*code);
  }
  EXPECT_GT(codes.size(), 40u);  // fifty draws from a million codes barely ever repeat
}

TEST(RoomCode, AGivenCodeMatchesTrimmedAndWithoutRegardToAsciiCase) {
  struct Case {
    std::string given, code;
    bool matches;
  };
  // The no-break space U+00A0 is trimmed like a blank or a tab, but a space inside the code
  // counts: "0000 42" has 7 bytes and fails on length.
  const Case cases[] = {
      {"000042", "000042", true},   {" 000042\t", "000042", true}, {"\u00A0000042", "000042", true},
      {"00004", "000042", false},   {"0000420", "000042", false},  {"", "000042", false},
      {"000043", "000042", false},  {"abc123", "ABC123", true},    {"0000 42", "000042", false},
  };
  for (const Case& c : cases) EXPECT_EQ(room_code_equals(c.given, c.code), c.matches) << c.given;
}

TEST(RoomInfo, TheReplyHasItsFourMembersInOrderAndReplacesBytesThatAreNotText) {
  const InterviewRoomInfo info{"000042", "orl-interview-1700000000-000042", "http://192.0.2.2:5000/join?code=000042",
                               std::filesystem::path("/home/a\xFF/calls/orl-interview-1700000000-000042")};
  // The byte FF is never valid in UTF-8, so EF BF BD, the replacement character U+FFFD, is
  // expected in its place. The last piece is an ordinary literal because raw strings do not read
  // \x escapes.
  EXPECT_EQ(serialize_interview_room_info(info),
            R"({"code":"000042","callId":"orl-interview-1700000000-000042",)"
            R"("joinUrl":"http://192.0.2.2:5000/join?code=000042",)"
            "\"recordingFolder\":\"/home/a\xEF\xBF\xBD/calls/orl-interview-1700000000-000042\"}");
}

}  // namespace
}  // namespace solvenar::interview
