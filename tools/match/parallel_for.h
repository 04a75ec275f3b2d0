// Spreading independent pieces of work over the processors this process
// may use. Each piece must depend on its index alone, so that the results
// are the same for any number of workers.
#ifndef TWEENOID_MATCH_PARALLEL_FOR_H_
#define TWEENOID_MATCH_PARALLEL_FOR_H_

#include <cstddef>
#include <functional>

namespace tweenoid {

// Calls work(begin, end) on consecutive ranges that cover [0, count), on
// up to `workers` threads (at least one; the calling thread is one of
// them). Ranges are handed out in increasing order, about `grain` indices
// each. Returns when every range is done. What `work` throws (out of
// memory) stops the rest and is thrown here once every thread has ended;
// a thread that can't be started leaves its ranges to the others.
void parallel_for(size_t count, int workers, size_t grain,
                  const std::function<void(size_t, size_t)>& work);

}  // namespace tweenoid

#endif  // TWEENOID_MATCH_PARALLEL_FOR_H_
