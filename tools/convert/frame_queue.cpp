/*
 * Workers draw increasing indices from one atomic counter and share a second atomic, the lowest
 * failed index, which ends their loops.
 */
#include "convert/frame_queue.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace tweenoid {

size_t run_frames(size_t count, int threads, const std::function<bool(size_t, int)>& work) {
  std::atomic<size_t> next{0};
  std::atomic<size_t> failed{count};
  auto loop = [&](int worker) {
    for (;;) {
      const size_t i = next.fetch_add(1);
      if (i >= count || i > failed.load()) return;
      if (work(i, worker)) continue;
      size_t lowest = failed.load();
      // A failed exchange reloads `lowest`, so only a smaller index is stored: with 7 recorded, a
      // failing 5 replaces it, a failing 9 does not.
      while (i < lowest && !failed.compare_exchange_weak(lowest, i)) {
      }
    }
  };
  const int n =
      static_cast<int>(std::min<size_t>(std::max(threads, 1), std::max<size_t>(count, 1)));
  std::vector<std::thread> pool;
  for (int w = 1; w < n; ++w) pool.emplace_back(loop, w);
  loop(0);  // the calling thread is worker 0
  for (std::thread& t : pool) t.join();
  return failed.load();
}

}  // namespace tweenoid
