/*
 * Runs run_frames and parallel_for with several thread counts and checks from per-index counters
 * that work is neither lost nor repeated. The counters are atomic because the callbacks may run on
 * several threads at once, and they are compared only after the call has returned.
 */
#include "companion/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace tweenoid {
namespace {

TEST(FrameQueueTest, EveryIndexRunsOnceOnItsWorkersOwnThread) {
  for (int threads : {1, 4, 64}) {
    std::vector<std::atomic<int>> runs(50);
    std::atomic<int> bad_worker{0};
    const size_t r = run_frames(runs.size(), threads, [&](size_t i, int worker) {
      if (worker < 0 || worker >= threads) ++bad_worker;
      ++runs[i];
      return true;
    });
    EXPECT_EQ(r, runs.size());
    EXPECT_EQ(bad_worker.load(), 0);
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << i;
  }
  EXPECT_EQ(run_frames(0, 4, [](size_t, int) { return false; }), 0u);
}

// The failure reported is the lowest, as in a run in order, however the
// threads interleave; in order, nothing after it is begun.
TEST(FrameQueueTest, ReportsTheLowestFailure) {
  for (int threads : {1, 3, 8}) {
    std::atomic<size_t> highest_begun{0};
    const size_t r = run_frames(1000, threads, [&](size_t i, int) {
      size_t h = highest_begun.load();
      // An atomic maximum: a failed exchange reloads h, so the loop ends once this i is stored or
      // another thread has stored a higher one.
      while (i > h && !highest_begun.compare_exchange_weak(h, i)) {
      }
      return i != 7 && i != 3 && i != 500;
    });
    EXPECT_EQ(r, 3u) << threads;
    if (threads == 1) {
      EXPECT_EQ(highest_begun.load(), 3u);
    }
  }
}

TEST(ParallelForTest, EveryIndexOnceForAnyWorkerCount) {
  // The cases include no work at all, more workers than indices (8 for 1), a grain above the count
  // (5000 for 1000) and a grain of 0.
  const struct {
    size_t count, grain;
    int workers;
  } cases[] = {{0, 4, 3},       {1, 4, 8},   {1000, 7, 1}, {1000, 7, 4},
               {1000, 5000, 4}, {17, 1, 16}, {5, 0, 2}};
  for (const auto& c : cases) {
    std::vector<std::atomic<int>> seen(c.count);
    parallel_for(c.count, c.workers, c.grain, [&](size_t begin, size_t end) {
      EXPECT_LT(begin, end);
      for (size_t i = begin; i < end; ++i) seen[i].fetch_add(1);
    });
    for (size_t i = 0; i < c.count; ++i)
      EXPECT_EQ(seen[i].load(), 1) << c.count << "/" << c.workers << " at " << i;
  }
}

}  // namespace
}  // namespace tweenoid
