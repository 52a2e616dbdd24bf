#pragma once
// Stand-in for the managed state object whose service is built elsewhere: the interview room.
// It holds only what the setup step touches, so the step's order, texts and failure paths stand.

namespace solvenar::standin {

struct InterviewState {};

}  // namespace solvenar::standin
