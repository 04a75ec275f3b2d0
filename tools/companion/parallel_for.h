// Spreading work over the processors this process may use: threads take
// the next index of the work until none is left, the calling thread being
// one of them. The two forms share one queue: the frames of a sequence,
// which can fail, and ranges of independent pieces, which can't.
#ifndef TWEENOID_COMPANION_PARALLEL_FOR_H_
#define TWEENOID_COMPANION_PARALLEL_FOR_H_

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

// Calls work(begin, end) on consecutive ranges that cover [0, count), on
// up to `workers` threads, as run_frames() hands out its indices: ranges
// in increasing order, about `grain` indices each. Each piece must depend
// on its index alone, so that the results are the same for any number of
// workers. Returns when every range is done. What `work` throws (out of
// memory) stops the ranges after it and is thrown here once every thread
// has ended.
void parallel_for(size_t count, int workers, size_t grain,
                  const std::function<void(size_t, size_t)>& work);

}  // namespace tweenoid

#endif  // TWEENOID_COMPANION_PARALLEL_FOR_H_
