#include "frame_loop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "geometry/morph_stages.h"
#include "geometry/triangle_file.h"
#include "morph_state.h"
#include "platform/console.h"
#include "platform/extended.h"
#include "platform/frame_files.h"
#include "platform/interrupt.h"
#include "platform/os.h"
#include "platform/std_streams.h"
#include "platform/text_stream.h"
#include "text/cp437.h"
#include "text/message_text.h"

namespace tweenoid {

namespace {

constexpr int kFrameRow = 9;
constexpr int kTriangleRow = 10;
constexpr int kSummaryRow = 11;
// The status rows follow the work at this pace, as the console refreshes.
constexpr std::chrono::milliseconds kRefreshPeriod{40};
// All frames being written share this much output buffer, so that memory
// does not depend on how many frames are in flight; each gets at least
// the minimum, so that a write is never tiny.
constexpr size_t kOutputBudget = size_t{1} << 20;
constexpr size_t kOutputBufferMin = size_t{1} << 12;
constexpr size_t kOutputBufferMax = size_t{1} << 18;

std::string object_text(int object, const std::string& what) {
  return failure_text("Object " + std::to_string(object) + " input file " + what);
}

// The message for an object stream that failed during a pass, or empty.
std::string stream_failure(const TextReader& in, int object) {
  switch (in.failure()) {
    case TextReader::Failure::kNone:
      return std::string();
    case TextReader::Failure::kRead:
      return failure_text("Cannot read object " + std::to_string(object) + " input file");
    case TextReader::Failure::kContent:
      break;
  }
  return object_text(object, describe_content_error(in));
}

// A failure and where the run met it.
struct Failure {
  int frame = INT_MAX;   // the frame it belongs to; frames from here on are not kept
  bool in_pass = false;  // met during that frame's passes, not at its start
  int32_t passes = 0;    // passes completed in that frame before it
  std::string message;
};

// What one worker does and shows.
struct Worker {
  int first = 0, last = -1;  // its run of frames
  // The batch in hand, for the status rows.
  std::atomic<int> batch_first{-1};
  std::atomic<int> batch_count{0};
  std::atomic<int32_t> passes{0};
  // Its request for the temporaries of a batch, answered by the
  // coordinator, which alone creates, renames and removes files.
  bool asking = false;
  int ask_first = 0, ask_count = 0;
  bool answered = false;
  std::vector<int> fds;
  std::thread thread;
};

// The run shared by the coordinator (the program's own thread) and the
// workers. Fields below `mu` are guarded by it.
struct Run {
  const MorphState* answers;  // the program's Morph state: names and count
  int last = -1;              // frame N
  int batch = 1;
  size_t buffer = kOutputBufferMin;
  FileStatus reference[2];  // the objects as the run found them
  std::vector<std::unique_ptr<Worker>> workers;
  std::atomic<int> limit{INT_MAX};  // no frame from here on is wanted

  std::mutex mu;
  std::condition_variable wake_coordinator, wake_workers;
  Failure failure;
  std::vector<int32_t> passes_of;  // a done frame's passes, -1 before
  std::vector<char> created;       // frames whose temporary was made
  int next_commit = 0;
  int running = 0;

  // Keeps the failure of the lowest frame: the one a run of one worker
  // meets first. Called with `mu` held.
  void fail_locked(int frame, bool in_pass, int32_t passes, std::string message) {
    if (frame >= failure.frame) return;
    failure = Failure{frame, in_pass, passes, std::move(message)};
    limit.store(frame, std::memory_order_relaxed);
  }
  void fail(int frame, bool in_pass, int32_t passes, std::string message) {
    std::lock_guard<std::mutex> lock(mu);
    fail_locked(frame, in_pass, passes, std::move(message));
    wake_coordinator.notify_one();
  }
};

bool object_changed(const FileStatus& reference, const FileStatus& now) {
  return reference.kind == FileKind::kRegular ? !now.same_content(reference)
                                              : !now.same_file(reference);
}

// Opens object `object` (1 or 2) for a batch. Returns null with the
// message when it can't be opened or read, or is not the file the run
// began with.
std::unique_ptr<TextReader> open_object(int object, const char* name, const FileStatus& reference,
                                        std::string* problem) {
  int error = 0;
  std::unique_ptr<TextReader> in = TextReader::open(name, &error);
  if (in == nullptr) {
    *problem = failure_text("Cannot open object " + std::to_string(object) + " input file");
  } else if (in->failure() != TextReader::Failure::kNone) {
    *problem = stream_failure(*in, object);
    in.reset();
  } else if (object_changed(reference, in->status())) {
    *problem = object_text(object, shown_text(name) + " changed during the run");
    in.reset();
  }
  return in;
}

// Whether the object is still what the run began with, after a batch's
// passes: a file written meanwhile may have given some frames other data.
bool object_unchanged(const TextReader& in, int object, const FileStatus& reference,
                      std::string* problem) {
  FileStatus now;
  int error = 0;
  if (!in.status_now(&now, &error)) {
    *problem = failure_text("Cannot read object " + std::to_string(object) + " input file");
    return false;
  }
  if (!object_changed(reference, now)) return true;
  *problem = object_text(object, shown_text(in.name()) + " changed during the run");
  return false;
}

// Asks the coordinator for the temporaries of frames [first, first +
// count); returns the descriptors of those it could make, in order.
std::vector<int> request_frames(Run& run, Worker& me, int first, int count) {
  std::unique_lock<std::mutex> lock(run.mu);
  me.asking = true;
  me.answered = false;
  me.ask_first = first;
  me.ask_count = count;
  run.wake_coordinator.notify_one();
  run.wake_workers.wait(lock, [&] { return me.answered; });
  return std::move(me.fds);
}

// The passes of one batch over the open objects. Returns false, the
// failure recorded, when a pass fails or the batch is no longer wanted.
bool run_passes(Run& run, Worker& me, TextReader& obj1, TextReader& obj2,
                std::vector<std::unique_ptr<TextWriter>>& out, int first) {
  MorphState& m = morph;
  const int frames = static_cast<int>(out.size());
  m.num_triang = 0;
  while (!obj1.eof() || !obj2.eof()) {
    if (run.limit.load(std::memory_order_relaxed) <= first) return false;
    read_triangle(obj1, obj2);
    if (obj1.failure() != TextReader::Failure::kNone ||
        obj2.failure() != TextReader::Failure::kNone) {
      std::string message = stream_failure(obj1, 1);
      if (message.empty()) message = stream_failure(obj2, 2);
      run.fail(first, true, m.num_triang, std::move(message));
      return false;
    }
    function();
    increment();
    for (int j = 0; j < frames; ++j) {
      m.cur_frame = first + j;
      calculate();
      write_triangle(*out[j]);
    }
    for (int j = 0; j < frames; ++j) {
      if (out[j]->failed()) {
        run.fail(first, true, m.num_triang, failure_text("Cannot write output object file"));
        return false;
      }
    }
    ++m.num_triang;
    me.passes.store(m.num_triang, std::memory_order_relaxed);
  }
  return true;
}

void worker_main(Run& run, Worker& me) {
  ensure_extended_mode();
  interrupt_block_in_this_thread();
  MorphState& m = morph;
  // The names only, not their whole fields: memory stays what is used.
  std::strcpy(m.obj_1, run.answers->obj_1);
  std::strcpy(m.obj_2, run.answers->obj_2);
  m.num_frames = run.answers->num_frames;
  for (int first = me.first; first <= me.last; first += run.batch) {
    if (run.limit.load(std::memory_order_relaxed) <= first) break;
    const int want = std::min(run.batch, me.last - first + 1);
    std::string problem;
    std::unique_ptr<TextReader> obj1 = open_object(1, m.obj_1, run.reference[0], &problem);
    std::unique_ptr<TextReader> obj2 =
        obj1 ? open_object(2, m.obj_2, run.reference[1], &problem) : nullptr;
    if (obj2 == nullptr) {
      run.fail(first, false, 0, std::move(problem));
      break;
    }
    const std::vector<int> fds = request_frames(run, me, first, want);
    const int count = static_cast<int>(fds.size());
    if (count == 0) break;
    std::vector<std::unique_ptr<TextWriter>> out;
    for (int fd : fds) out.push_back(TextWriter::on_file(fd, run.buffer));
    me.passes.store(0, std::memory_order_relaxed);
    me.batch_count.store(count, std::memory_order_relaxed);
    me.batch_first.store(first, std::memory_order_relaxed);
    bool ok = run_passes(run, me, *obj1, *obj2, out, first);
    for (auto& w : out) {
      if (!w->close() && ok) {
        run.fail(first, true, m.num_triang, failure_text("Cannot write output object file"));
        ok = false;
      }
    }
    if (ok && (!object_unchanged(*obj1, 1, run.reference[0], &problem) ||
               !object_unchanged(*obj2, 2, run.reference[1], &problem))) {
      run.fail(first, true, m.num_triang, std::move(problem));
      ok = false;
    }
    {
      std::lock_guard<std::mutex> lock(run.mu);
      if (ok) {
        for (int j = 0; j < count; ++j)
          run.passes_of[static_cast<size_t>(first + j)] = m.num_triang;
      }
      run.wake_coordinator.notify_one();
    }
    if (!ok || count < want) break;
  }
  std::lock_guard<std::mutex> lock(run.mu);
  --run.running;
  run.wake_coordinator.notify_one();
}

// Makes the temporaries a worker asked for, up to the first that can't be
// made (that frame's failure). Called with `mu` held.
void answer_request(Run& run, Worker& w) {
  w.fds.clear();
  for (int f = w.ask_first; f < w.ask_first + w.ask_count; ++f) {
    if (f >= run.limit.load(std::memory_order_relaxed)) break;
    int error = 0;
    const int fd = frame_create(f, &error);
    if (fd < 0) {
      run.fail_locked(f, false, 0, failure_text("Cannot create output object file"));
      break;
    }
    run.created[static_cast<size_t>(f)] = 1;
    w.fds.push_back(fd);
  }
  w.asking = false;
  w.answered = true;
}

// Renames the done frames that follow the committed ones, in order.
// Called with `mu` held.
void commit_ready(Run& run) {
  while (run.next_commit <= run.last &&
         run.next_commit < run.limit.load(std::memory_order_relaxed)) {
    const int32_t passes = run.passes_of[static_cast<size_t>(run.next_commit)];
    if (passes < 0) return;
    int error = 0;
    if (!frame_commit(run.next_commit, &error)) {
      run.fail_locked(run.next_commit, true, passes,
                      failure_text("Cannot write output object file"));
      return;
    }
    run.created[static_cast<size_t>(run.next_commit)] = 0;
    ++run.next_commit;
  }
}

// The status rows, as a run of one worker leaves them when `frame` is
// being written with `passes` of its passes done.
class StatusRows {
 public:
  explicit StatusRows(const Run& run) : run_(run) {}

  // Frame `frame` is the one in hand; `passes` of its passes are done.
  void show(int frame, int32_t passes) {
    const MorphState& m = *run_.answers;
    if (frame != shown_frame_) {
      char text[64];
      std::snprintf(text, sizeof text, "%s Current frame %.3d of %.3d", kBlockGlyph, frame,
                    m.num_frames);
      put(kFrameRow, text, &frame_width_);
      shown_frame_ = frame;
    }
    // Before its first pass, row 10 still shows the frame before.
    int row_frame = frame;
    if (passes == 0) {
      if (frame == 0) return;
      row_frame = frame - 1;
      passes = run_.passes_of[static_cast<size_t>(row_frame)];
    }
    if (row_frame == shown_row_frame_ && passes == shown_passes_) return;
    const int32_t before = row_frame == 0 ? 0 : run_.passes_of[static_cast<size_t>(row_frame - 1)];
    char text[64];
    std::snprintf(text, sizeof text, "%s Completing triangle %.5d of %.5d", kBlockGlyph, passes - 1,
                  before);
    put(kTriangleRow, text, &triangle_width_);
    shown_row_frame_ = row_frame;
    shown_passes_ = passes;
  }

 private:
  // Writes a row from column 1; blanks what a longer text left there.
  static void put(int row, const char* text, size_t* width) {
    const size_t n = std::strlen(text);
    gotoxy(1, row);
    cprintf("%s%*s", text, static_cast<int>(*width > n ? *width - n : 0), "");
    *width = std::max(*width, n);
  }

  const Run& run_;
  int shown_frame_ = -1;
  int shown_row_frame_ = -1;
  int32_t shown_passes_ = -1;
  size_t frame_width_ = 0;
  size_t triangle_width_ = 0;
};

// The lowest frame not done, and its passes so far. Called with `mu` held.
void lowest_in_hand(const Run& run, int* frame, int32_t* passes) {
  int f = run.next_commit;
  while (f <= run.last && run.passes_of[static_cast<size_t>(f)] >= 0) ++f;
  *frame = std::min(f, run.last);
  *passes = 0;
  for (const auto& w : run.workers) {
    const int first = w->batch_first.load(std::memory_order_relaxed);
    if (first >= 0 && *frame >= first &&
        *frame < first + w->batch_count.load(std::memory_order_relaxed)) {
      *passes = w->passes.load(std::memory_order_relaxed);
    }
  }
  if (*frame < f) *passes = run.passes_of[static_cast<size_t>(*frame)];
}

// The coordinator: makes, renames and removes the frame files and keeps
// the status rows up to date until every worker has finished.
void coordinate(Run& run, StatusRows& rows) {
  std::unique_lock<std::mutex> lock(run.mu);
  auto next_refresh = std::chrono::steady_clock::now();
  for (;;) {
    bool served = false;
    for (auto& w : run.workers) {
      if (w->asking) {
        answer_request(run, *w);
        served = true;
      }
    }
    if (served) run.wake_workers.notify_all();
    commit_ready(run);
    if (run.running == 0) break;
    const auto now = std::chrono::steady_clock::now();
    if (now >= next_refresh) {
      int frame;
      int32_t passes;
      lowest_in_hand(run, &frame, &passes);
      lock.unlock();
      rows.show(frame, passes);
      console_refresh();
      lock.lock();
      next_refresh = now + kRefreshPeriod;
      continue;
    }
    run.wake_coordinator.wait_until(lock, next_refresh);
  }
  // Frames made ahead of a failure are not kept.
  for (int f = 0; f <= run.last; ++f) {
    if (run.created[static_cast<size_t>(f)]) frame_discard(f);
  }
}

// Before anything is written: no frame file name of the run may name one
// of the object files, or the run would replace its own input; and where
// that can't be told, the run does not go on.
bool frames_spare_objects(const Run& run) {
  const MorphState& m = *run.answers;
  char name[kFrameNameMax + 1];
  for (int frame = 0; frame <= run.last; ++frame) {
    build_frame_name(m.output, frame, name);
    FileStatus st;
    int error = 0;
    switch (stat_file(name, &st, &error)) {
      case Lookup::kMissing:
        continue;
      case Lookup::kError:
        report_failure(failure_text("Cannot tell whether frame file " + shown_text(name) +
                                    " is an object file: " + std::strerror(error)));
        return false;
      case Lookup::kFound:
        break;
    }
    for (int k = 0; k < 2; ++k) {
      if (st.same_file(run.reference[k])) {
        report_failure(failure_text("Frame file " + shown_text(name) + " would overwrite object " +
                                    std::to_string(k + 1) + " input file " +
                                    shown_text(k == 0 ? m.obj_1 : m.obj_2)));
        return false;
      }
    }
  }
  return true;
}

// Opens the objects as the run finds them: their identity is what every
// batch compares with. Objects that can't be read again from their start
// are refused. Returns false with the message written.
bool find_objects(Run& run) {
  const MorphState& m = *run.answers;
  const char* names[2] = {m.obj_1, m.obj_2};
  for (int k = 0; k < 2; ++k) {
    const int object = k + 1;
    int error = 0;
    std::unique_ptr<TextReader> in = TextReader::open(names[k], &error);
    if (in == nullptr) {
      report_failure(failure_text("Cannot open object " + std::to_string(object) + " input file"));
      return false;
    }
    if (in->failure() != TextReader::Failure::kNone) {
      report_failure(stream_failure(*in, object));
      return false;
    }
    const FileKind kind = in->status().kind;
    if (kind == FileKind::kFifo || kind == FileKind::kSocket) {
      report_failure(object_text(
          object, shown_text(names[k]) + " is a " + (kind == FileKind::kFifo ? "pipe" : "socket") +
                      ", which can't be read again from its start for every frame"));
      return false;
    }
    run.reference[k] = in->status();
  }
  return true;
}

// Splits the frames into contiguous runs, one per worker, and sizes the
// output buffers from the frames that can be in flight at once.
void plan_workers(Run& run, int workers) {
  const int frames = run.last + 1;
  const int count = std::max(1, std::min(workers, frames));
  int inflight = 0;
  for (int w = 0, first = 0; w < count; ++w) {
    auto worker = std::make_unique<Worker>();
    const int size = frames / count + (w < frames % count ? 1 : 0);
    worker->first = first;
    worker->last = first + size - 1;
    first += size;
    inflight += std::min(run.batch, size);
    run.workers.push_back(std::move(worker));
  }
  run.buffer =
      std::clamp(kOutputBudget / static_cast<size_t>(inflight), kOutputBufferMin, kOutputBufferMax);
}

// The screen and the counters at the end, as a run of one worker leaves
// them.
void finish(Run& run, StatusRows& rows) {
  MorphState& m = morph;
  const Failure& f = run.failure;
  if (f.frame == INT_MAX) {
    const int32_t passes = run.passes_of[static_cast<size_t>(run.last)];
    rows.show(run.last, passes);
    m.cur_frame = run.last + 1;
    m.num_triang = 0;
    m.tot_triang = passes;
    return;
  }
  if (f.in_pass) {
    rows.show(f.frame, f.passes);
  } else if (f.frame > 0) {
    rows.show(f.frame - 1, run.passes_of[static_cast<size_t>(f.frame - 1)]);
  }
  m.cur_frame = f.frame;
  m.num_triang = f.in_pass ? f.passes : 0;
  m.tot_triang = f.frame == 0 ? 0 : run.passes_of[static_cast<size_t>(f.frame - 1)];
}

}  // namespace

void build_frame_name(const char* output, int frame, char* out) {
  // The first six characters, a UTF-8 character being a lead byte and its
  // continuation bytes, so that a name is never cut inside a character.
  size_t i = 0;
  for (int chars = 0; chars < kPrefixChars && output[i] != '\0'; ++chars) {
    ++i;
    for (int k = 0; k < 3 && (static_cast<unsigned char>(output[i]) & 0xC0) == 0x80; ++k) ++i;
  }
  std::memcpy(out, output, i);
  char* p = put_frame_number(frame, out + i);
  std::memcpy(p, kFrameSuffix, sizeof kFrameSuffix);
}

int processor() { return processor(FrameLoopOptions{}); }

int processor(const FrameLoopOptions& options) {
  MorphState& m = morph;
  m.cur_frame = 0;
  m.num_triang = 0;
  if (m.num_frames >= 0) {
    Run run;
    run.answers = &m;
    run.last = m.num_frames;
    run.batch = std::clamp(options.batch, 1, kBatchMax);
    if (!find_objects(run) || !frames_spare_objects(run)) return 1;
    char prefix[kFrameNameMax + 1];
    build_frame_name(m.output, 0, prefix);
    prefix[std::strlen(prefix) - 3 - (sizeof kFrameSuffix - 1)] = '\0';
    frames_begin(prefix, run.last);
    run.passes_of.assign(static_cast<size_t>(run.last) + 1, -1);
    run.created.assign(static_cast<size_t>(run.last) + 1, 0);
    plan_workers(run, options.workers > 0 ? options.workers : os::usable_cpus());
    run.running = static_cast<int>(run.workers.size());
    for (auto& w : run.workers) {
      Worker* worker = w.get();
      w->thread = std::thread([&run, worker] { worker_main(run, *worker); });
    }
    StatusRows rows(run);
    coordinate(run, rows);
    for (auto& w : run.workers) w->thread.join();
    frames_end();
    finish(run, rows);
    if (run.failure.frame != INT_MAX) {
      report_failure(run.failure.message);
      return 1;
    }
  }
  m.triang = static_cast<int64_t>(m.tot_triang) * m.num_frames;
  gotoxy(1, kSummaryRow);
  cprintf("%s Operation complete\r\n%s %.6lld triangles processed\r\n", kBlockGlyph, kBlockGlyph,
          static_cast<long long>(m.triang));
  return 0;
}

}  // namespace tweenoid
