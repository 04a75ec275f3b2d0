/*
 * Splits an index range into blocks that the calling thread and its helpers claim one at a time
 * from a shared atomic counter, so a slow block holds up only the thread working on it.
 */
#include "match/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tweenoid {

void parallel_for(size_t count, int workers, size_t grain,
                  const std::function<void(size_t, size_t)>& work) {
  if (count == 0) return;
  grain = std::max<size_t>(grain, 1);
  // Rounded up, so the last range may be short: a count of 10 with grain 4 gives 3 ranges, [0, 4),
  // [4, 8) and [8, 10).
  const size_t ranges = (count + grain - 1) / grain;
  const size_t threads = std::min<size_t>(static_cast<size_t>(std::max(workers, 1)), ranges);
  std::atomic<size_t> next{0};
  std::mutex thrown_lock;
  std::exception_ptr thrown;
  auto run = [&] {
    try {
      for (size_t r; (r = next.fetch_add(1, std::memory_order_relaxed)) < ranges;) {
        work(r * grain, std::min(count, (r + 1) * grain));
      }
    } catch (...) {
      next.store(ranges);  // the others stop too
      std::lock_guard<std::mutex> hold(thrown_lock);
      if (!thrown) thrown = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  for (size_t i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(run);
    } catch (const std::exception&) {
      break;  // no thread to be had (a memory limit): fewer workers do it
    }
  }
  run();
  for (std::thread& t : helpers) t.join();
  if (thrown) std::rethrow_exception(thrown);
}

}  // namespace tweenoid
