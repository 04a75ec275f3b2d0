// The frame loop's reading: a pass's objects opened, read in blocks of
// text cut after whitespace (so that no number is cut) and parsed, the
// blocks side by side on any workers. A run of text without whitespace too
// long for a block is left to the reader that takes one number at a time,
// which gives the same numbers and messages. The end of an object's data
// is checked against the object the run found.
#ifndef TWEENOID_FRAME_LOOP_READING_H_
#define TWEENOID_FRAME_LOOP_READING_H_

#include "frame_loop/pipeline.h"

namespace tweenoid {
namespace pipeline {

// Opens both objects for pass `p`, as a frame opens them: a failure is
// met at the start of the pass's first frame.
void open_pass(Run& run, Pass& p);

// Reads the next block of side `s` of pass `p` into `b`, taken for it:
// text for the parsers, or numbers from the reader that takes one number
// at a time.
void read_block(Run& run, Pass& p, int s, Block& b);

// Parses the numbers of block `b`, read and taken for it.
void parse_block(Run& run, Pass& p, Block& b);

}  // namespace pipeline
}  // namespace tweenoid

#endif  // TWEENOID_FRAME_LOOP_READING_H_
