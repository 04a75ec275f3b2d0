/*
 * Hands out indices from one atomic counter to a pool of threads and records the lowest index that
 * failed in a second one. Workers stop taking work once their next index lies above that failure.
 * parallel_for() is built on run_frames(), with a range as its unit.
 */
#include "companion/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tweenoid {

size_t run_frames(size_t count, int threads, const std::function<bool(size_t, int)>& work) {
  std::atomic<size_t> next{0};
  // `count` stands for no failure, as it lies above every index.
  std::atomic<size_t> failed{count};
  std::mutex thrown_lock;
  std::exception_ptr thrown;  // what the lowest index that threw threw
  size_t thrown_at = count;
  auto loop = [&](int worker) {
    for (;;) {
      const size_t i = next.fetch_add(1);
      // An index below the known failure still runs, since it may fail too and become the lowest.
      if (i >= count || i > failed.load()) return;
      bool done = false;
      try {
        done = work(i, worker);
      } catch (...) {
        std::lock_guard<std::mutex> hold(thrown_lock);
        if (i < thrown_at) {
          thrown_at = i;
          thrown = std::current_exception();
        }
      }
      if (done) continue;
      size_t lowest = failed.load();
      // A failed exchange reloads `lowest`, so the loop ends once a lower failure is recorded.
      while (i < lowest && !failed.compare_exchange_weak(lowest, i)) {
      }
    }
  };
  const int n =
      static_cast<int>(std::min<size_t>(std::max(threads, 1), std::max<size_t>(count, 1)));
  std::vector<std::thread> pool;
  for (int w = 1; w < n; ++w) {
    try {
      pool.emplace_back(loop, w);
    } catch (const std::exception&) {
      break;  // no thread to be had (a memory limit): fewer workers do it
    }
  }
  loop(0);  // the calling thread is worker 0
  for (std::thread& t : pool) t.join();
  if (thrown && thrown_at == failed.load()) std::rethrow_exception(thrown);
  return failed.load();
}

void parallel_for(size_t count, int workers, size_t grain,
                  const std::function<void(size_t, size_t)>& work) {
  grain = std::max<size_t>(grain, 1);
  // Rounds up: 10 indices with grain 4 make 3 ranges, the last being 8 to 10.
  const size_t ranges = (count + grain - 1) / grain;
  run_frames(ranges, workers, [&](size_t r, int) {
    work(r * grain, std::min(count, (r + 1) * grain));
    return true;
  });
}

}  // namespace tweenoid
