// For tests only: how the frame loop shares the work, which the program
// never chooses (it takes the processors it may use and the loop's own
// sizes). Tests take few workers or many, and make chunks and blocks tiny
// so that small objects are split as large ones are.
#ifndef TWEENOID_FRAME_LOOP_TEST_HELPER_H_
#define TWEENOID_FRAME_LOOP_TEST_HELPER_H_

#include "frame_loop.h"

namespace tweenoid {

// Each 0 is the program's own choice.
struct FrameLoopOptions {
  int workers = 0;  // the processors this process may run on
  int batch = 0;    // most frames served by one pass (1 to 128)
  int chunk = 0;    // triangle pairs a chunk (from 1)
  int block = 0;    // bytes of text a block (from 16)
};

// processor() with the work shared as `options` says.
int processor(const FrameLoopOptions& options);

}  // namespace tweenoid

#endif  // TWEENOID_FRAME_LOOP_TEST_HELPER_H_
