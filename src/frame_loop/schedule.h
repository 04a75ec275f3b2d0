// The frame loop's schedule: which task a worker takes next, and what the
// tasks done give back to the pools. Frames are renamed as soon as they
// can be; the next pass is opened once the one before has read its
// objects; temporaries are made in frame order; then, per pass, pairing
// (which all after it waits for), the pairs' preparation, reading ahead
// while blocks are free and parsing in data order; last, the frames' text,
// oldest chunk first. A worker goes on with the chunk it has in hand
// where it can, so that its data is read from the worker's own caches.
#ifndef TWEENOID_FRAME_LOOP_SCHEDULE_H_
#define TWEENOID_FRAME_LOOP_SCHEDULE_H_

#include "frame_loop/pipeline.h"

namespace tweenoid {
namespace pipeline {

// The next task for a worker, taken (its block, chunk or frames marked as
// in hand), or one of kind kNone when there is none now; `last` is the
// task the worker has just done (kind kNone: none), whose data it goes on
// with where it can. With `mu` held.
Task pick(Run& run, const Task& last);

// Returns what no task needs any more to the pools, and ends the passes
// that are over. With `mu` held.
void release(Run& run);

}  // namespace pipeline
}  // namespace tweenoid

#endif  // TWEENOID_FRAME_LOOP_SCHEDULE_H_
