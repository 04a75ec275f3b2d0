#include "match/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace tweenoid {

void parallel_for(size_t count, int workers, size_t grain,
                  const std::function<void(size_t, size_t)>& work) {
  if (count == 0) return;
  grain = std::max<size_t>(grain, 1);
  const size_t ranges = (count + grain - 1) / grain;
  const size_t threads = std::min<size_t>(static_cast<size_t>(std::max(workers, 1)), ranges);
  std::atomic<size_t> next{0};
  auto run = [&] {
    for (size_t r; (r = next.fetch_add(1, std::memory_order_relaxed)) < ranges;) {
      work(r * grain, std::min(count, (r + 1) * grain));
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  for (size_t i = 1; i < threads; ++i) helpers.emplace_back(run);
  run();
  for (std::thread& t : helpers) t.join();
}

}  // namespace tweenoid
