// The frame loop's pairing: the two objects' numbers, nine a triangle,
// taken from their parsed blocks in data order and paired triangle by
// triangle into chunks, as read_triangle pairs them for a run of one
// worker: the origin once an object has ended, a trailing incomplete
// triangle completed from the one before, and the first bad number or
// read failure stopping the pass with the message, and the line, that run
// gives. One worker pairs at a time; a pair's checks that need no order
// (the morph's limit on a pair) are made beside the pairs' preparation.
#ifndef TWEENOID_FRAME_LOOP_PAIRING_H_
#define TWEENOID_FRAME_LOOP_PAIRING_H_

#include "frame_loop/pipeline.h"

namespace tweenoid {
namespace pipeline {

// Pairs the objects' numbers of pass `p` into chunk `c`, in hand, as far
// as the parsed numbers allow; the chunk is assembled once full or at the
// pass's end, and the pass stops at its first failure.
void assemble(Run& run, Pass& p, Chunk& c);

// The linear morph's limit on chunk `c`'s pairs: the first pair whose
// difference overflows, as read_triangle_pair refuses it. Returns false
// with the failure in *f when there is one.
bool check_pairs(Run& run, Pass& p, const Chunk& c, Failure* f);

}  // namespace pipeline
}  // namespace tweenoid

#endif  // TWEENOID_FRAME_LOOP_PAIRING_H_
