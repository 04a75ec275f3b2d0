// A failure of the frame loop and where a run of one worker meets it. The
// workers meet failures in any order; the run reports the one that a run
// of one worker, working frame by frame and pass by pass, would have met
// first, and leaves what that run leaves. So a failure carries its place:
// the frame; at the frame's start or in its passes; in which pass; and in
// which order within that.
#ifndef TWEENOID_FRAME_LOOP_FAILURE_H_
#define TWEENOID_FRAME_LOOP_FAILURE_H_

#include <climits>
#include <cstdint>
#include <string>
#include <tuple>

namespace tweenoid {

// Stages of a frame: its start (the objects opened, its file created),
// then its passes.
constexpr int kAtFrameStart = 0, kInFramePasses = 1;
// Where a failure found after the passes of a batch stands among them.
constexpr int64_t kAfterPasses = INT64_MAX;
// Orders at a frame's start, as the frame opens the objects and creates
// its file.
constexpr int kOpenObject1 = 0, kCreateFrame = 2;
// Orders in a pass, as read_triangle reads object 1, then object 2, then
// checks the pair, and the pass's triangles are written; after the passes,
// a change of object 1 or 2.
constexpr int kReadObject1 = 0, kCheckPair = 2, kWriteFrame = 3, kObject1Changed = 4;

struct Failure {
  int frame = INT_MAX;  // INT_MAX: no failure
  int stage = kAtFrameStart;
  int64_t pass = 0;
  int order = 0;
  std::string message;

  // Whether a run of one worker meets this failure before `o`.
  bool before(const Failure& o) const {
    return std::tie(frame, stage, pass, order) < std::tie(o.frame, o.stage, o.pass, o.order);
  }
};

}  // namespace tweenoid

#endif  // TWEENOID_FRAME_LOOP_FAILURE_H_
