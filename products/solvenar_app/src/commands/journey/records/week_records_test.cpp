/*
 * Pins the written field order of the lesson completion record: input with completed first must
 * come back with lessonNumber first, whatever order it was read in.
 */
#include "commands/journey/records/week_records.hpp"

#include <gtest/gtest.h>

#include "commands/journey/records/records_test_helpers.hpp"

namespace solvenar::journey {
namespace {

using testing::error_of;
using testing::expect_errors;
using testing::must_read;
using testing::round_trip;

TEST(LessonCompletion, ReadsBothFormsAndWritesDeclaredOrder) {
  EXPECT_EQ(round_trip<WordpressJourneyLessonCompletionDto>(R"({"completed":true,"lessonNumber":5})"),
            R"({"lessonNumber":5,"completed":true})");
}

}  // namespace
}  // namespace solvenar::journey
