#include "frame_loop/writing.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "frame_loop/pairing.h"
#include "geometry/morph_stages.h"
#include "geometry/triangle_file.h"
#include "morph_state.h"
#include "platform/os.h"

namespace tweenoid {
namespace pipeline {

// Places chunk texts of frame `frame` in its file in chunk order, as far
// as their lengths are known. With `mu` held.
void place(Run& run, Pass& p, int frame) {
  FramePlace& f = run.places[static_cast<size_t>(frame)];
  const size_t k = static_cast<size_t>(frame - p.first);
  while (f.next_chunk < p.chunks) {
    Chunk* c = p.chunk_at(f.next_chunk);
    if (c == nullptr || c->length[k] < 0) break;
    c->offset[k] = f.end;
    f.end += c->length[k];
    ++f.next_chunk;
  }
}

// Flags and increments of a chunk's pairs; and the checks the pairing
// leaves to here, to be made side by side over chunks: whether every field
// of every frame is narrow (the frames' text lengths are known then), and
// the morph's limit.
void prepare(Run& run, Pass& p, Chunk& c) {
  const float* pair = c.c;
  float widest = 0.0f;
  for (size_t i = 0; i < 18 * static_cast<size_t>(c.pairs); ++i)
    widest = std::max(widest, std::fabs(pair[i]));
  c.narrow = narrow_coordinate(widest);
  Failure f;
  // |c1 − c2| can only overflow where one of them is at least 2^127.
  constexpr float kHalfOverflow = 1.70141183e38f;
  const bool fine = !(widest >= kHalfOverflow) || check_pairs(run, p, c, &f);
  for (int i = 0; i < c.pairs; ++i, pair += 18) {
    read_triangle(pair, pair + 9);
    function();
    increment();
    keep_pair(&c.kept[static_cast<size_t>(i)]);
  }
  std::lock_guard<std::mutex> lock(run.mu);
  if (!fine) run.fail(std::move(f));
  c.state = Chunk::State::kReady;
  if (c.narrow) {
    const size_t frames = static_cast<size_t>(p.last - p.first + 1);
    std::fill(c.length.begin(), c.length.begin() + static_cast<long>(frames),
              int64_t{kNarrowTriangleText} * c.pairs);
    for (int k = p.first; k <= p.last; ++k) place(run, p, k);
    run.placed.notify_all();
  }
  --c.busy;
  --p.busy;
}

void format(Run& run, Pass& p, Chunk& c, int frame, int frames, char* const* buffers) {
  MorphState& m = morph;
  TriangleText text[kFramesATask];
  for (int f = 0; f < frames; ++f) text[f].start(buffers[f]);
  // Pair by pair, each taken once for all the frames.
  for (int i = 0; i < c.pairs; ++i) {
    take_pair(c.kept[static_cast<size_t>(i)]);
    for (int f = 0; f < frames; ++f) {
      m.cur_frame = frame + f;
      calculate();
      write_triangle(text[f]);
    }
  }
  for (int f = 0; f < frames; ++f) {
    const int k = frame + f;
    const int64_t length = text[f].finish() - buffers[f];
    const size_t at = static_cast<size_t>(k - p.first);
    int64_t offset = -1;
    int fd = -1;
    {
      std::unique_lock<std::mutex> lock(run.mu);
      if (!c.narrow) {
        c.length[at] = length;
        place(run, p, k);
        run.placed.notify_all();
      }
      run.placed.wait(lock, [&] { return c.offset[at] >= 0 || k >= run.commits.limit(); });
      if (k < run.commits.limit()) offset = c.offset[at];
      fd = run.commits.frame(k).fd;
    }
    const int error = offset >= 0 ? os::pwrite_all(fd, buffers[f], static_cast<size_t>(length),
                                                   static_cast<off_t>(offset))
                                  : 0;
    std::lock_guard<std::mutex> lock(run.mu);
    if (error != 0) {
      run.fail(write_failure(k));
    } else if (offset >= 0) {
      run.commits.chunk_written(k);
    }
  }
  std::lock_guard<std::mutex> lock(run.mu);
  --c.busy;
  --p.busy;
}

}  // namespace pipeline
}  // namespace tweenoid
