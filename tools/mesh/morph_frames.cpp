#include "mesh/morph_frames.h"

#include <algorithm>
#include <memory>

#include "companion/parallel_for.h"
#include "platform/os.h"
#include "text/message_text.h"

namespace tweenoid {

namespace {

// The frames read at once: enough to keep the processors busy, few enough
// that eight frames of a million triangles (36 MB each) are all it holds.
constexpr size_t kMaxFramesInFlight = 8;

}  // namespace

Status read_morph_frames(const std::vector<std::string>& paths, const FrameLoader& load,
                         const char* what, int threads, SharedMesh* mesh) {
  if (threads <= 0) threads = std::max(1, os::usable_cpus());
  const size_t n = paths.size();
  const size_t batch_size = std::min<size_t>(static_cast<size_t>(threads), kMaxFramesInFlight);
  std::vector<std::vector<Triangle>> batch(batch_size);
  std::vector<Status> failures(batch_size);
  std::unique_ptr<SharedMeshBuilder> builder;
  size_t count = 0;
  for (size_t start = 0; start < n; start += batch_size) {
    const size_t size = std::min(batch_size, n - start);
    const size_t failed = run_frames(size, threads, [&](size_t i, int worker) {
      batch[i].clear();
      failures[i] = load(start + i, worker, &batch[i]);
      return failures[i].ok();
    });
    // The frames before the first that failed, in order: one of another
    // size comes first.
    for (size_t i = 0; i < failed; ++i) {
      const size_t frame = start + i;
      if (!builder) {
        count = batch[i].size();
        builder = std::make_unique<SharedMeshBuilder>(count);
      } else if (batch[i].size() != count) {
        return Status::error(paths[frame] + " has " +
                             counted(batch[i].size(), "triangle", "triangles") + ", " + paths[0] +
                             " " + std::to_string(count) + ": the frames of " + what +
                             " must have as many");
      }
      builder->add_frame(batch[i]);
      std::vector<Triangle>().swap(batch[i]);
    }
    if (failed < size) return failures[failed];
  }
  if (!builder) return Status::error("no frames");
  *mesh = builder->finish(threads);
  return Status();
}

}  // namespace tweenoid
