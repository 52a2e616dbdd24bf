#pragma once
// The arguments that commands of both journey families take, declared once for both.

#include "commands/command_args.hpp"

namespace solvenar::journey_args {

inline constexpr TextArg kCohort{"cohortId"};
inline constexpr IntegerArg kWeek{"weekNumber"};
inline constexpr TextArg kBody{"body"};
inline constexpr TextArg kTitle{"title"};

}  // namespace solvenar::journey_args
