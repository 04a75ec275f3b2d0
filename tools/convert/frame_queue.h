// The work queue that spreads the frames of a sequence over all cores:
// worker threads take the next frame index until none is left.
#ifndef TWEENOID_CONVERT_FRAME_QUEUE_H_
#define TWEENOID_CONVERT_FRAME_QUEUE_H_

#include <cstddef>
#include <functional>

namespace tweenoid {

// Runs work(index, worker) for every index in [0, count) on up to `threads`
// threads (at least one; worker is the thread's number, from 0, for its own
// buffers), handing out indices in increasing order. `work` returns false
// when it fails; indices above the lowest failed one are not started
// afterwards, so the failure that counts is the one a run in order would
// have met first. Returns the lowest failed index, or `count` when every
// index succeeded. When the lowest failed index failed by throwing (out of
// memory), its exception is thrown here, once every thread has ended. A
// thread that can't be started leaves its work to the others.
size_t run_frames(size_t count, int threads, const std::function<bool(size_t, int)>& work);

}  // namespace tweenoid

#endif  // TWEENOID_CONVERT_FRAME_QUEUE_H_
