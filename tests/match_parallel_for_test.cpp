/*
 * Counts the visits to each index under parallel_for, with counts below and above the grain and
 * the number of workers.
 */
#include "match/parallel_for.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tweenoid {
namespace {

TEST(ParallelForTest, EveryIndexOnceForAnyWorkerCount) {
  const struct {
    size_t count, grain;
    int workers;
  } cases[] = {{0, 4, 3},       {1, 4, 8},   {1000, 7, 1}, {1000, 7, 4},
               {1000, 5000, 4}, {17, 1, 16}, {5, 0, 2}};
  for (const auto& c : cases) {
    // The counters are atomic because ranges may run on several threads at once, and two wrongly
    // overlapping ranges would race on a plain int.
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
