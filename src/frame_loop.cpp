#include "frame_loop.h"

#include "frame_loop_test_helper.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>

#include "frame_loop/frame_commits.h"
#include "frame_loop/object_checks.h"
#include "frame_loop/pairing.h"
#include "frame_loop/pipeline.h"
#include "frame_loop/reading.h"
#include "frame_loop/schedule.h"
#include "frame_loop/status_rows.h"
#include "frame_loop/writing.h"
#include "geometry/triangle_file.h"
#include "messages.h"
#include "morph_state.h"
#include "platform/console.h"
#include "platform/extended.h"
#include "platform/frame_files.h"
#include "platform/interrupt.h"
#include "platform/os.h"
#include "platform/std_streams.h"
#include "platform/worker_threads.h"
#include "text/frame_names.h"

namespace tweenoid {

using pipeline::Block;
using pipeline::Chunk;
using pipeline::FramePlace;
using pipeline::kBatchMax;
using pipeline::kBlockText;
using pipeline::kCarryMax;
using pipeline::kChunkPairs;
using pipeline::kFramesATask;
using pipeline::Kind;
using pipeline::Run;
using pipeline::Task;

namespace {

// Descriptors left to the rest of the program beside the frames in flight.
constexpr int kSpareDescriptors = 32;

void create_frame(Run& run, int frame) {
  if (run.commits.create(*run.store, frame, run.mu)) run.placed.notify_all();
}

void commit(Run& run, int frame) {
  if (run.commits.commit(*run.store, frame, run.mu)) run.placed.notify_all();
}

void execute(Run& run, const Task& t, int worker) {
  switch (t.kind) {
    case Kind::kNone:
      break;
    case Kind::kCommit:
      commit(run, t.frame);
      break;
    case Kind::kOpen:
      open_pass(run, *t.pass);
      break;
    case Kind::kCreate:
      create_frame(run, t.frame);
      break;
    case Kind::kRead:
      read_block(run, *t.pass, t.side, *t.block);
      break;
    case Kind::kParse:
      parse_block(run, *t.pass, *t.block);
      break;
    case Kind::kAssemble:
      assemble(run, *t.pass, *t.chunk);
      break;
    case Kind::kPrepare:
      prepare(run, *t.pass, *t.chunk);
      break;
    case Kind::kFormat: {
      char* buffers[kFramesATask];
      for (int f = 0; f < kFramesATask; ++f)
        buffers[f] = run.buffers[f][static_cast<size_t>(worker)];
      format(run, *t.pass, *t.chunk, t.frame, t.frames, buffers);
      break;
    }
  }
}

// Memory ran out in a task: the run stops where it is, keeping the frames
// renamed so far, and every worker leaves. With `mu` held.
void out_of_memory(Run& run) {
  Failure f;
  f.frame = run.commits.next_commit();
  f.message = memory_message();
  run.fail(std::move(f));
  run.done = true;
  run.wake.notify_all();
  run.placed.notify_all();
}

// The platform's frame files as the store of the frames' commits.
class FrameFilesStore : public FrameStore {
 public:
  int create(int frame, int* error) override { return frame_create(frame, error); }
  bool commit(int frame, int* error) override { return frame_commit(frame, error); }
};

// What every worker runs, the program's own thread with the status rows.
void work(Run& run, int worker, StatusRows* rows) {
  ensure_extended_mode();
  if (rows == nullptr) {
    MorphState& m = morph;
    m.num_frames = run.num_frames;
  }
  std::unique_lock<std::mutex> lock(run.mu);
  auto next_refresh = std::chrono::steady_clock::now();
  Task last;
  while (!run.done) {
    if (rows != nullptr && std::chrono::steady_clock::now() >= next_refresh) {
      int frame;
      int32_t passes;
      run.commits.lowest_in_hand(static_cast<int64_t>(run.chunk_pairs), &frame, &passes);
      rows->show(frame, passes);
      lock.unlock();
      console_refresh();
      lock.lock();
      next_refresh = std::chrono::steady_clock::now() + kRefreshPeriod;
    }
    Task t;
    try {
      t = pick(run, last);
      last = Task();
    } catch (const std::bad_alloc&) {
      out_of_memory(run);
      break;
    }
    if (t.kind == Kind::kNone) {
      if (run.in_progress == 0) {
        run.done = true;
        run.wake.notify_all();
        break;
      }
      ++run.waiting;
      if (rows != nullptr) {
        run.wake.wait_until(lock, next_refresh);
      } else {
        run.wake.wait(lock);
      }
      --run.waiting;
      continue;
    }
    // There may be more: the next worker looks.
    if (run.waiting > 0) run.wake.notify_one();
    ++run.in_progress;
    lock.unlock();
    bool short_of_memory = false;
    try {
      execute(run, t, worker);
    } catch (const std::bad_alloc&) {
      short_of_memory = true;
    }
    lock.lock();
    --run.in_progress;
    if (short_of_memory) {
      out_of_memory(run);
      break;
    }
    last = t;
    release(run);
  }
}

// About how many triangles the larger object has: a triangle takes some
// 80 bytes of text.
int64_t triangles_about(const Run& run) {
  constexpr int64_t kTriangleText = 80;
  return std::max(run.reference[0].size, run.reference[1].size) / kTriangleText;
}

// Regions of the run's pools, carved one after another from one
// allocation, each on cache lines of its own so that workers writing
// neighbouring regions never share a line. Carving with no base only
// counts the bytes.
class PoolCarver {
 public:
  explicit PoolCarver(char* base) : base_(base) {}
  template <typename T>
  T* take(size_t n) {
    static_assert(std::is_trivially_destructible_v<T> && alignof(T) <= kLine);
    static_assert(kLine <= PoolMemory::kAlignment);
    T* region = nullptr;
    if (base_ != nullptr) {
      region = reinterpret_cast<T*>(base_ + used_);
      std::uninitialized_default_construct_n(region, n);
    }
    used_ += (n * sizeof(T) + kLine - 1) / kLine * kLine;
    return region;
  }
  size_t used() const { return used_; }

  static constexpr size_t kLine = 64;

 private:
  char* base_;
  size_t used_ = 0;
};

// Lays out the pools of `run` over `carver`: with no base, to count them.
// First what the run fills throughout (the blocks' text, the chunks'
// pairs, the buffers of the frames a task writes beyond its first);
// returns where that ends. Then the room touched only as far as it is
// needed: the blocks' numbers (a number takes two bytes of text at least
// but some eight in real objects), the first buffers (room for the widest
// text, used as far as the text goes). The buffers beyond frames_a_task
// are never used and stay null.
size_t carve_pools(Run& run, PoolCarver& carver) {
  for (auto& side : run.blocks) {
    for (auto& b : side) b->text = carver.take<char>(run.block_text + kParsePadding);
  }
  for (auto& c : run.chunk_pool) {
    c->c = carver.take<float>(18 * run.chunk_pairs);
    c->kept = carver.take<MorphPair>(run.chunk_pairs);
  }
  // Narrow text is kNarrowTriangleText a triangle; the writer needs room
  // for a group of the widest beyond the text.
  const size_t narrow_room =
      run.chunk_pairs * kNarrowTriangleText + TriangleText::kGroup * kTriangleTextMax;
  for (int f = 1; f < run.frames_a_task; ++f) {
    for (char*& buffer : run.buffers[f]) buffer = carver.take<char>(narrow_room);
  }
  const size_t dense = carver.used();
  for (auto& side : run.blocks) {
    for (auto& b : side) b->numbers = carver.take<float>(numbers_in_text_max(run.block_text));
  }
  for (char*& buffer : run.buffers[0])
    buffer = carver.take<char>(TriangleText::room_for(run.chunk_pairs));
  return dense;
}

// The pools for `workers` workers. Returns false when memory is short.
bool allocate(Run& run, int workers) {
  try {
    run.pools = PoolMemory();
    const size_t frames_per_pass = static_cast<size_t>(std::min(run.batch, run.last + 1));
    // Enough chunks that every worker has frames of them to write twice
    // over, and more being paired and prepared beside them; enough blocks
    // that every worker can be parsing one.
    const int per_pass = static_cast<int>(frames_per_pass);
    run.chunks_in_flight = 2 * ((workers + per_pass - 1) / per_pass) + 6;
    const int blocks = std::min(workers, 16) + 4;
    // Several frames a task where each worker has several frames of a
    // chunk to write; one where the frames are too few to go round.
    run.frames_a_task = std::clamp(per_pass / workers, 1, kFramesATask);
    for (int s = 0; s < 2; ++s) {
      run.blocks[s].clear();
      for (int i = 0; i < blocks; ++i) run.blocks[s].push_back(std::make_unique<Block>());
    }
    run.chunk_pool.clear();
    for (int i = 0; i < run.chunks_in_flight; ++i) {
      auto c = std::make_unique<Chunk>();
      c->offset.assign(frames_per_pass, -1);
      c->length.assign(frames_per_pass, -1);
      run.chunk_pool.push_back(std::move(c));
    }
    for (auto& b : run.buffers) b.assign(static_cast<size_t>(workers), nullptr);
    PoolCarver count(nullptr);
    const size_t dense = carve_pools(run, count);
    // Huge pages where several workers share the pools and the objects
    // fill every chunk of them: on small pages their faults and the
    // unmapping at the end cost more with every processor (shootdowns of
    // every one's TLB); one worker pays little for them, and a small
    // object would leave most of a huge page untouched.
    const bool filled =
        triangles_about(run) >= static_cast<int64_t>(run.chunks_in_flight * run.chunk_pairs);
    run.pools = PoolMemory(count.used(), workers > 1 && filled ? dense : 0);
    PoolCarver carver(run.pools.data());
    carve_pools(run, carver);
    run.workers = workers;
    return true;
  } catch (const std::bad_alloc&) {
    for (auto& b : run.blocks) b.clear();
    run.chunk_pool.clear();
    for (auto& b : run.buffers) b.clear();
    run.pools = PoolMemory();
    return false;
  }
}

// The screen and the counters at the end, as a run of one worker leaves
// them.
void finish(Run& run, StatusRows& rows) {
  const FrameCommits::End end = run.commits.end();
  if (end.show) rows.show(end.show_frame, end.show_passes);
  MorphState& m = morph;
  m.cur_frame = end.cur_frame;
  m.num_triang = end.num_triang;
  m.tot_triang = end.tot_triang;
}

// The workers for a run: the processors it may use, but no more than the
// work the objects' sizes promise can pay for: a worker for every
// kWorkPerWorker triangle-frames, so that a small run starts no threads
// that would cost more than they give.
int workers_for(const Run& run, const FrameLoopOptions& options) {
  if (options.workers > 0) return options.workers;
  constexpr int64_t kWorkPerWorker = 30000;  // about 1.5 ms on one processor
  const int64_t triangles = triangles_about(run);
  const int64_t work = (triangles + 1) * (run.last + 1);
  return static_cast<int>(std::min<int64_t>(os::usable_cpus(), work / kWorkPerWorker + 1));
}

// Runs the frames with the workers the run can have: the program's own
// thread and as many more as memory and the system allow.
int run_frames(Run& run, int workers) {
  while (!allocate(run, workers)) {
    if (workers == 1) {
      report_failure(memory_message());
      return 1;
    }
    workers = (workers + 1) / 2;
  }
  StatusRows rows(run.num_frames, run.commits.passes_of());
  {
    // The workers start with the signals blocked, so that only this thread
    // ever handles them, from their very first instruction (a thread
    // starts with the mask of the one that starts it). The first starts
    // the others, while this thread already works.
    WorkerThreads first, others;
    interrupt_block_in_this_thread();
    if (run.workers > 1) {
      first.start(1, [&run, &others](int) {
        others.start(run.workers - 2, [&run](int i) { work(run, i + 2, nullptr); });
        work(run, 1, nullptr);
      });
    }
    interrupt_unblock_in_this_thread();
    work(run, 0, &rows);
    first.join();
    others.join();
  }
  run.commits.check_all_committed();
  frames_end();
  finish(run, rows);
  if (run.commits.failed()) {
    report_failure(run.commits.failure().message);
    return 1;
  }
  return 0;
}

int run_processor(const FrameLoopOptions& options);

}  // namespace

int processor() { return processor(FrameLoopOptions{}); }

int processor(const FrameLoopOptions& options) {
  try {
    return run_processor(options);
  } catch (const std::bad_alloc&) {
    // Before the workers start (what they meet, they handle themselves).
    frames_end();
    report_failure(memory_message());
    return 1;
  }
}

namespace {

int run_processor(const FrameLoopOptions& options) {
  MorphState& m = morph;
  m.cur_frame = 0;
  m.num_triang = 0;
  if (m.num_frames >= 0) {
    Run run;
    run.obj[0] = m.obj_1;
    run.obj[1] = m.obj_2;
    run.num_frames = m.num_frames;
    run.last = m.num_frames;
    // Every frame holds its temporary open until it is renamed, and the
    // frames of two passes may have theirs at once.
    const int descriptors = std::max(1, (os::open_files_max() - kSpareDescriptors) / 2);
    const int batch = options.batch > 0 ? options.batch : kBatchMax;
    run.batch = std::clamp(std::min(batch, descriptors), 1, kBatchMax);
    run.chunk_pairs = static_cast<size_t>(options.chunk > 0 ? options.chunk : kChunkPairs);
    run.block_text =
        static_cast<size_t>(std::max(16, options.block > 0 ? options.block : kBlockText));
    run.carry_max = std::min(kCarryMax, run.block_text / 2 - 1);
    std::string message;
    if (!find_objects(run.obj, run.reference, &message) ||
        !frames_spare_objects(m.output, run.last, run.obj, run.reference, &message)) {
      report_failure(message);
      return 1;
    }
    char prefix[kPrefixBytesMax + 1];
    frame_prefix(m.output, prefix);
    frames_begin(prefix, run.last);
    // Passes may end before their frames are renamed: the commits keep the
    // temporaries to the descriptors of two passes' frames.
    run.commits = FrameCommits(run.last, 2 * run.batch);
    run.places.assign(static_cast<size_t>(run.last) + 1, FramePlace());
    FrameFilesStore store;
    run.store = &store;
    if (run_frames(run, workers_for(run, options)) != 0) return 1;
  }
  m.triang = static_cast<int64_t>(m.tot_triang) * m.num_frames;
  show_summary(m.triang);
  return 0;
}

}  // namespace

}  // namespace tweenoid
