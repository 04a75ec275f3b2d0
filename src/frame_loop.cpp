#include "frame_loop.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "geometry/morph_stages.h"
#include "geometry/triangle_file.h"
#include "morph_state.h"
#include "platform/block_reader.h"
#include "platform/console.h"
#include "platform/extended.h"
#include "platform/frame_files.h"
#include "platform/interrupt.h"
#include "platform/os.h"
#include "platform/std_streams.h"
#include "platform/text_stream.h"
#include "platform/worker_threads.h"
#include "text/cp437.h"
#include "text/message_text.h"

namespace tweenoid {

namespace {

constexpr int kFrameRow = 9;
constexpr int kTriangleRow = 10;
constexpr int kSummaryRow = 11;
// The status rows follow the work at this pace, as the console refreshes.
constexpr std::chrono::milliseconds kRefreshPeriod{40};
// Descriptors left to the rest of the program beside the frames in flight.
constexpr int kSpareDescriptors = 32;
// A run without whitespace longer than this is left to the reader that
// takes one number at a time: no real number comes near it.
constexpr size_t kCarryMax = 4096;
// Triangle pairs of a pass's first chunk; the next ones double up to the
// chunk size.
constexpr size_t kFirstChunkPairs = 256;
// Where a failure found after the passes of a batch stands among them.
constexpr int64_t kAfterPasses = INT64_MAX;

std::string object_text(int object, const std::string& what) {
  return failure_text("Object " + std::to_string(object) + " input file " + what);
}

std::string cannot(const char* what, int object) {
  return failure_text(std::string("Cannot ") + what + " object " + std::to_string(object) +
                      " input file");
}

// A failure and where a run of one worker meets it: the frame; at its
// start (stage 0) or in its passes (stage 1); in which pass; and in which
// order within that.
struct Failure {
  int frame = INT_MAX;
  int stage = 0;
  int64_t pass = 0;
  int order = 0;
  std::string message;
  bool before(const Failure& o) const {
    return std::tie(frame, stage, pass, order) < std::tie(o.frame, o.stage, o.pass, o.order);
  }
};
// Orders at a frame's start, as the frame opens the objects and creates
// its file.
constexpr int kOpenObject1 = 0, kCreateFrame = 2;
// Orders in a pass, as read_triangle reads object 1, then object 2, then
// checks the pair, and the pass's triangles are written; after the passes,
// a change of object 1 or 2.
constexpr int kReadObject1 = 0, kCheckPair = 2, kWriteFrame = 3, kObject1Changed = 4;

// A block of an object's text, and the numbers parsed from it.
struct Block {
  enum class State { kFree, kRead, kParsing, kParsed };
  State state = State::kFree;
  std::unique_ptr<char[]> text;
  std::unique_ptr<float[]> numbers;
  size_t size = 0;
  uint64_t offset = 0;      // data offset of its first byte
  size_t count = 0;         // numbers parsed
  bool bad = false;         // bad content after them
  uint64_t bad_offset = 0;  // ... at this data offset
  uint64_t bad_line = 0;    // ... on this line, where the reader told it (else 0)
  std::string what;
  bool last = false;   // the object's data ends with the block
  int read_error = 0;  // ... because reading failed
};

// How an object's numbers ended, as the assembler found it.
enum class End { kNone, kClean, kContent, kRead };

// One object in one pass: its reader, the blocks read and not yet taken
// into pairs, and where the pairs have got to.
struct Side {
  int object = 1;
  std::unique_ptr<BlockReader> reader;
  std::unique_ptr<TextReader> sequential;  // after a run too long for blocks
  std::string head;                        // the first bytes of its data, for messages
  bool reading = false;
  bool read_done = false;
  std::deque<Block*> queue;  // in data order
  size_t front_taken = 0;    // numbers of the front block taken
  uint64_t taken = 0;        // numbers taken in all
  End end = End::kNone;
  Block end_block;        // what the block that ended it said of bad content
  float pending[9] = {};  // numbers of the next triangle taken so far
  int pending_count = 0;
  float prev[9] = {};  // the triangle taken last
};

struct Pass;

// Triangle pairs of a pass, as read and then as the stages keep them, and
// where each frame's text of them goes.
struct Chunk {
  enum class State { kFree, kAssembling, kAssembled, kReady };
  State state = State::kFree;
  Pass* pass = nullptr;
  int64_t index = 0;  // in its pass
  int64_t first_pair = 0;
  int pairs = 0;
  size_t room = 0;     // pairs it may take
  bool narrow = true;  // every field of every frame is seven characters
  // Numbers each object has, once it has ended by the chunk's end (else
  // UINT64_MAX): which pairs took how many of them, for messages.
  uint64_t numbers_end[2] = {UINT64_MAX, UINT64_MAX};
  std::unique_ptr<float[]> c;           // 18 a pair: object 1's nine, object 2's
  std::unique_ptr<MorphPair[]> kept;    // after function and increment
  int next_frame = 0;                   // the next frame to hand out
  int busy = 0;                         // tasks on it under way
  std::vector<int64_t> offset, length;  // of its text in each frame of the pass; -1 unknown
};

// One pass over the objects, serving frames first to last.
struct Pass {
  int first = 0, last = 0;
  Side side[2];
  bool opened = false;
  bool assembling = false;
  uint64_t stuck_at = 0;  // the data generation the assembler waits past
  bool stuck = false;
  Chunk* current = nullptr;
  int64_t pairs = 0;       // pairs assembled
  bool assembled = false;  // every pair: `pairs` is the pass's count
  bool stopped = false;    // at a failure
  int64_t chunks = 0;
  std::deque<Chunk*> window;  // chunks from index window_base on; null once free
  int64_t window_base = 0;
  int busy = 0;

  Chunk* chunk_at(int64_t i) { return window[static_cast<size_t>(i - window_base)]; }
};

// A frame file being made.
struct FrameFile {
  int fd = -1;
  int64_t next_chunk = 0;  // chunks of its pass whose place in the file is known
  int64_t end = 0;         // where the next one's text begins
  int64_t written = 0;     // chunks written
  int64_t chunks = -1;     // of its pass, once assembled
  int32_t passes = 0;      // of its pass, once assembled
  bool complete = false;
};

enum class Kind { kNone, kCommit, kOpen, kCreate, kRead, kParse, kAssemble, kPrepare, kFormat };

struct Task {
  Kind kind = Kind::kNone;
  Pass* pass = nullptr;
  int side = 0;
  Block* block = nullptr;
  Chunk* chunk = nullptr;
  int frame = 0;
};

// The run shared by the workers. Fields below `mu` are guarded by it.
struct Run {
  std::string obj[2];
  int16_t num_frames = 0;
  int last = -1;  // frame N
  int batch = 1;
  size_t chunk_pairs = kChunkPairs;
  size_t block_text = kBlockText;
  size_t carry_max = kCarryMax;
  int workers = 1;
  int chunks_in_flight = 1;
  FileStatus reference[2];  // the objects as the run found them
  std::vector<std::unique_ptr<Block>> blocks[2];
  std::vector<std::unique_ptr<Chunk>> chunk_pool;
  std::vector<std::unique_ptr<char[]>> buffers;  // one a worker

  std::mutex mu;
  // Workers with nothing to do wait on `wake`, and are woken one at a
  // time: a worker that finds a task wakes the next. Those whose text
  // waits for its place in the frame file wait on `placed`.
  std::condition_variable wake, placed;
  int waiting = 0;
  Failure failure;
  int limit = INT_MAX;  // no frame from here on is wanted
  std::vector<FrameFile> frames;
  std::vector<int32_t> passes_of;  // a committed frame's passes
  std::deque<std::unique_ptr<Pass>> passes;
  int next_pass = 0;    // first frame of the next pass
  int created_end = 0;  // frames below have their temporary, or failed to
  bool opening = false, creating = false, committing = false;
  int next_commit = 0;
  int in_progress = 0;
  bool done = false;
  uint64_t data_gen = 0;  // moves on whenever the assembler may get further

  // Keeps the failure a run of one worker meets first. With `mu` held.
  void fail(Failure f) {
    if (!f.before(failure)) return;
    failure = std::move(f);
    limit = failure.frame;
    placed.notify_all();  // texts of frames no more wanted wait no longer
  }
};

bool object_changed(const FileStatus& reference, const FileStatus& now) {
  return reference.kind == FileKind::kRegular ? !now.same_content(reference)
                                              : !now.same_file(reference);
}

// --- What a task needs, with `mu` held.

// Whether a pass's pairs are still wanted: for frames of it, or to find a
// failure of its first frame that comes before one already found.
bool pass_wanted(const Run& run, const Pass& p) {
  if (p.first < run.limit) return true;
  return !p.assembled && !p.stopped && run.failure.frame == p.first && run.failure.stage == 1 &&
         run.failure.pass > p.pairs;
}

int frames_end_of(const Run& run, const Pass& p) { return std::min(p.last + 1, run.limit); }

Block* free_block(Run& run, int side) {
  for (auto& b : run.blocks[side]) {
    if (b->state == Block::State::kFree) return b.get();
  }
  return nullptr;
}

Chunk* free_chunk(Run& run) {
  int in_use = 0;
  Chunk* found = nullptr;
  for (auto& c : run.chunk_pool) {
    if (c->state != Chunk::State::kFree) {
      ++in_use;
    } else if (found == nullptr) {
      found = c.get();
    }
  }
  return in_use < run.chunks_in_flight ? found : nullptr;
}

// Whether the assembler can decide the next pair of side `s` from what is
// there, or learn that it can't.
bool side_moves(const Side& s) {
  if (s.end != End::kNone) return true;
  if (!s.queue.empty()) return s.queue.front()->state == Block::State::kParsed;
  return s.read_done && !s.reading;
}

Task pick(Run& run) {
  Task t;
  // Frames renamed as soon as they can be.
  if (!run.committing && run.next_commit <= run.last && run.next_commit < run.limit &&
      run.frames[static_cast<size_t>(run.next_commit)].complete) {
    run.committing = true;
    t.kind = Kind::kCommit;
    t.frame = run.next_commit;
    return t;
  }
  // The next pass, once the one before has read its objects and every
  // frame before it has its temporary (frames are made in frame order).
  if (!run.opening && !run.creating && run.next_pass <= run.last && run.next_pass < run.limit &&
      run.passes.size() < 2 && run.created_end == run.next_pass &&
      (run.passes.empty() || (run.passes.back()->opened && run.passes.back()->side[0].read_done &&
                              run.passes.back()->side[1].read_done))) {
    auto p = std::make_unique<Pass>();
    p->first = run.next_pass;
    p->last = std::min(run.last, run.next_pass + run.batch - 1);
    p->side[0].object = 1;
    p->side[1].object = 2;
    run.next_pass = p->last + 1;
    run.opening = true;
    t.kind = Kind::kOpen;
    t.pass = p.get();
    t.frame = p->first;
    run.passes.push_back(std::move(p));
    return t;
  }
  // Temporaries in frame order, for the passes open; a pass's first one
  // too when a failure met in its passes may yet give way to that one.
  if (!run.creating && !run.passes.empty()) {
    for (auto& p : run.passes) {
      const int k = run.created_end;
      const bool wanted =
          k < run.limit || (k == p->first && run.failure.frame == k && run.failure.stage == 1);
      if (p->opened && wanted && k >= p->first && k <= p->last) {
        run.creating = true;
        t.kind = Kind::kCreate;
        t.frame = k;
        return t;
      }
    }
  }
  for (auto& pp : run.passes) {
    Pass& p = *pp;
    if (!p.opened || !pass_wanted(run, p)) continue;
    // Pairing first: it is done by one worker at a time, and everything
    // after it waits for it.
    if (!p.assembling && !p.assembled && !p.stopped && (!p.stuck || run.data_gen != p.stuck_at) &&
        side_moves(p.side[0]) && side_moves(p.side[1])) {
      Chunk* c = p.current;
      if (c == nullptr) c = free_chunk(run);
      if (c != nullptr) {
        if (p.current == nullptr) {
          c->state = Chunk::State::kAssembling;
          c->pass = &p;
          c->first_pair = p.pairs;
          c->pairs = 0;
          // The first chunks of a pass are small, so that the frames'
          // text begins soon.
          c->room = std::min(run.chunk_pairs, kFirstChunkPairs << std::min<int64_t>(p.chunks, 4));
          c->narrow = true;
          c->numbers_end[0] = c->numbers_end[1] = UINT64_MAX;
          c->next_frame = p.first;
          p.current = c;
        }
        p.assembling = true;
        ++p.busy;
        ++c->busy;
        t.kind = Kind::kAssemble;
        t.pass = &p;
        t.chunk = c;
        return t;
      }
    }
    // The pairs' flags and increments: each chunk done gives work to every
    // frame of the pass.
    for (Chunk* c : p.window) {
      if (c != nullptr && c->state == Chunk::State::kAssembled && c->busy == 0) {
        ++c->busy;
        ++p.busy;
        t.kind = Kind::kPrepare;
        t.pass = &p;
        t.chunk = c;
        return t;
      }
    }
    // Reading ahead, while there is room.
    for (int s = 0; s < 2; ++s) {
      Side& side = p.side[s];
      if (side.reading || side.read_done) continue;
      if (Block* b = free_block(run, s)) {
        side.reading = true;
        b->state = Block::State::kRead;  // taken; filled by the task
        b->size = 0;
        ++p.busy;
        t.kind = Kind::kRead;
        t.pass = &p;
        t.side = s;
        t.block = b;
        return t;
      }
    }
    // Parsing, in data order.
    for (int s = 0; s < 2; ++s) {
      for (Block* b : p.side[s].queue) {
        if (b->state == Block::State::kRead) {
          b->state = Block::State::kParsing;
          ++p.busy;
          t.kind = Kind::kParse;
          t.pass = &p;
          t.block = b;
          return t;
        }
      }
    }
  }
  // The frames' text, oldest chunk first.
  for (auto& pp : run.passes) {
    Pass& p = *pp;
    if (p.first >= run.limit) continue;
    for (Chunk* c : p.window) {
      if (c != nullptr && c->state == Chunk::State::kReady &&
          c->next_frame < frames_end_of(run, p) && c->next_frame < run.created_end) {
        ++c->busy;
        ++p.busy;
        t.kind = Kind::kFormat;
        t.pass = &p;
        t.chunk = c;
        t.frame = c->next_frame++;
        return t;
      }
    }
  }
  return t;
}

// Places chunk texts of frame `frame` in its file in chunk order, as far
// as their lengths are known. With `mu` held.
void place(Run& run, Pass& p, int frame) {
  FrameFile& f = run.frames[static_cast<size_t>(frame)];
  const size_t k = static_cast<size_t>(frame - p.first);
  while (f.next_chunk < p.chunks) {
    Chunk* c = p.chunk_at(f.next_chunk);
    if (c == nullptr || c->length[k] < 0) break;
    c->offset[k] = f.end;
    f.end += c->length[k];
    ++f.next_chunk;
  }
}

void check_complete(Run& run, int frame) {
  FrameFile& f = run.frames[static_cast<size_t>(frame)];
  if (f.chunks >= 0 && f.written == f.chunks) f.complete = true;
}

// Returns what no task needs any more to the pools. With `mu` held.
void release(Run& run) {
  for (auto it = run.passes.begin(); it != run.passes.end();) {
    Pass& p = **it;
    const bool wanted = pass_wanted(run, p);
    const bool formatting = p.first < run.limit;
    for (Chunk*& c : p.window) {
      if (c == nullptr || c->busy > 0) continue;
      const bool finished = c->state == Chunk::State::kReady &&
                            (!formatting || c->next_frame >= frames_end_of(run, p));
      if (finished || !wanted) {
        c->state = Chunk::State::kFree;
        c = nullptr;
      }
    }
    while (!p.window.empty() && p.window.front() == nullptr) {
      p.window.pop_front();
      ++p.window_base;
    }
    if (!wanted && !p.assembling) {
      // (The assembler's blocks stay until it is done with them.)
      for (int s = 0; s < 2; ++s) {
        Side& side = p.side[s];
        side.read_done = true;
        while (!side.queue.empty() && side.queue.front()->state != Block::State::kParsing) {
          side.queue.front()->state = Block::State::kFree;
          side.queue.pop_front();
        }
      }
      if (p.current != nullptr && p.current->busy == 0) {
        p.current->state = Chunk::State::kFree;
        p.current = nullptr;
      }
    }
    const bool over = p.opened && p.busy == 0 && p.window.empty() && p.current == nullptr &&
                      p.side[0].queue.empty() && p.side[1].queue.empty() && p.side[0].read_done &&
                      p.side[1].read_done && (p.assembled || p.stopped || !wanted);
    if (over && !(p.first < run.limit && !p.assembled)) {
      it = run.passes.erase(it);
    } else {
      ++it;
    }
  }
}

// --- The tasks.

// Opens both objects for a pass, as a frame opens them (the creator then
// makes its first frame's temporary).
void open_pass(Run& run, Pass& p) {
  std::unique_ptr<BlockReader> readers[2];
  Failure f;
  f.frame = p.first;
  for (int s = 0; s < 2 && f.message.empty(); ++s) {
    int error = 0;
    readers[s] = BlockReader::open(run.obj[s].c_str(), &error);
    f.order = kOpenObject1 + s;
    if (readers[s] == nullptr) {
      f.message = cannot("open", s + 1);
    } else if (readers[s]->read_error() != 0) {
      f.message = cannot("read", s + 1);
    } else if (object_changed(run.reference[s], readers[s]->status())) {
      f.message = object_text(s + 1, shown_text(run.obj[s]) + " changed during the run");
    }
  }
  std::lock_guard<std::mutex> lock(run.mu);
  for (int s = 0; s < 2; ++s) p.side[s].reader = std::move(readers[s]);
  p.opened = true;
  run.opening = false;
  if (!f.message.empty()) {
    run.fail(std::move(f));
    p.stopped = true;
    p.side[0].read_done = p.side[1].read_done = true;
  }
}

void create_frame(Run& run, int frame) {
  int error = 0;
  const int fd = frame_create(frame, &error);
  std::lock_guard<std::mutex> lock(run.mu);
  run.creating = false;
  run.created_end = std::max(run.created_end, frame + 1);
  if (fd < 0) {
    Failure f;
    f.frame = frame;
    f.order = kCreateFrame;
    f.message = failure_text("Cannot create output object file");
    run.fail(std::move(f));
  } else {
    run.frames[static_cast<size_t>(frame)].fd = fd;
  }
}

// Goes on from data offset `offset` with a reader that takes one number
// at a time. Returns false with a message when the object can't be
// opened again as it was.
bool go_sequential(Run& run, Side& side, uint64_t offset) {
  int error = 0;
  std::unique_ptr<TextReader> in = TextReader::open(run.obj[side.object - 1].c_str(), &error);
  if (in == nullptr || in->failure() != TextReader::Failure::kNone ||
      object_changed(run.reference[side.object - 1], in->status()))
    return false;
  while (in->offset_of(in->limit()) < offset) {
    in->consume_to(in->limit());
    if (!in->fill()) break;
  }
  if (in->offset_of(in->cur()) < offset && in->offset_of(in->limit()) >= offset)
    in->consume_to(in->cur() + (offset - in->offset_of(in->cur())));
  side.sequential = std::move(in);
  return true;
}

// The next block of one side: text for the parsers, or numbers from the
// reader that takes one number at a time.
void read_block(Run& run, Pass& p, int s, Block& b) {
  Side& side = p.side[s];
  Failure changed;
  b.count = 0;
  b.bad = false;
  b.bad_line = 0;
  b.what.clear();
  b.last = false;
  b.read_error = 0;
  bool parsed = false;
  std::string head;
  if (side.sequential == nullptr) {
    const BlockReader::After after = side.reader->next(b.text.get(), run.block_text, kParsePadding,
                                                       run.carry_max, &b.size, &b.offset);
    head = std::string(side.reader->head());
    if (after == BlockReader::After::kEnd) {
      b.last = true;
      b.read_error = side.reader->read_error();
    } else if (after == BlockReader::After::kLongRun &&
               !go_sequential(run, side, b.offset + b.size)) {
      b.last = true;
      b.read_error = EIO;
    }
  } else {
    TextReader& in = *side.sequential;
    const size_t room = numbers_in_text_max(run.block_text);
    b.size = 0;
    b.offset = in.offset_of(in.cur());
    while (b.count + 9 <= room && !in.eof()) {
      const int n = read_triangle_numbers(in, b.numbers.get() + b.count, nullptr);
      b.count += static_cast<size_t>(n);
      if (n < 9) break;
    }
    switch (in.failure()) {
      case TextReader::Failure::kContent:
        b.bad = true;
        b.bad_line = in.failure_line();
        b.what = in.failure_what();
        b.last = true;
        break;
      case TextReader::Failure::kRead:
        b.last = true;
        b.read_error = in.error_number() != 0 ? in.error_number() : EIO;
        break;
      case TextReader::Failure::kNone:
        b.last = in.eof();
        break;
    }
    head = std::string(in.head());
    parsed = true;
  }
  if (b.last && b.read_error == 0 && !b.bad) {
    // The data has all been read: it must still be what the run began with.
    FileStatus now;
    int error = 0;
    if (!side.reader->status_now(&now, &error)) {
      b.read_error = error;
    } else if (object_changed(run.reference[s], now)) {
      changed.frame = p.first;
      changed.stage = 1;
      changed.pass = kAfterPasses;
      changed.order = kObject1Changed + s;
      changed.message = object_text(s + 1, shown_text(run.obj[s]) + " changed during the run");
    }
  }
  std::lock_guard<std::mutex> lock(run.mu);
  side.reading = false;
  if (b.last) side.read_done = true;
  if (side.head.size() < head.size()) side.head = head;
  if (!changed.message.empty()) run.fail(std::move(changed));
  if (side.end != End::kNone || !pass_wanted(run, p)) {
    b.state = Block::State::kFree;  // after the object's end: not wanted
  } else {
    b.state = parsed ? Block::State::kParsed : Block::State::kRead;
    side.queue.push_back(&b);
  }
  --p.busy;
  ++run.data_gen;
}

void parse_block(Run& run, Pass& p, Block& b) {
  const ParsedText r = parse_numbers(b.text.get(), b.size, b.numbers.get());
  std::lock_guard<std::mutex> lock(run.mu);
  b.count = r.count;
  b.bad = r.bad;
  b.bad_offset = b.offset + r.bad_offset;
  b.what = r.what;
  if (b.bad) b.last = true;
  b.state = Block::State::kParsed;
  --p.busy;
  ++run.data_gen;
}

// The line of number `index` (from 0) of the object at `path`, read again
// from its start: for the rare message that names a number the parsers
// did not keep the place of.
uint64_t line_of_number(const std::string& path, uint64_t index) {
  int error = 0;
  std::unique_ptr<TextReader> in = TextReader::open(path.c_str(), &error);
  if (in == nullptr) return 1;
  float v[9];
  uint64_t offsets[9];
  for (uint64_t seen = 0; !in->eof();) {
    const int n = read_triangle_numbers(*in, v, offsets);
    if (index < seen + static_cast<uint64_t>(n)) return in->line_at(offsets[index - seen]);
    seen += static_cast<uint64_t>(n);
    if (n < 9) break;
  }
  return in->current_line();
}

// One side's numbers as the assembler sees them: the parsed blocks at the
// front of its queue when the task began.
struct SideView {
  Side* side = nullptr;
  std::string head;
  std::vector<Block*> blocks;
  size_t at = 0;      // the block being taken
  size_t pos = 0;     // numbers of it taken
  uint64_t left = 0;  // numbers left in the view
  bool ends = false;  // the view reaches the object's end
  End end = End::kClean;
  const Block* end_block = nullptr;
};

SideView view_of(Side& side) {
  SideView v;
  v.side = &side;
  v.head = side.head;
  v.pos = side.front_taken;
  for (Block* b : side.queue) {
    if (b->state != Block::State::kParsed) break;
    v.blocks.push_back(b);
    v.left += b->count;
    if (b->last) {
      v.ends = true;
      v.end = b->bad ? End::kContent : b->read_error != 0 ? End::kRead : End::kClean;
      v.end_block = b;
      break;
    }
  }
  v.left -= v.pos;
  if (side.end != End::kNone) {
    v.ends = true;
    v.end = side.end;
  } else if (side.queue.empty() && side.read_done && !side.reading) {
    v.ends = true;  // nothing more comes: the data ended at a block's end
  }
  return v;
}

// Takes `n` numbers from the view into out[0] ..., and steps over blocks
// that are taken whole.
void take(SideView& v, int n, float* out) {
  while (!v.blocks.empty() && v.pos == v.blocks[v.at]->count && v.at + 1 < v.blocks.size()) {
    ++v.at;
    v.pos = 0;
  }
  while (n > 0) {
    Block* b = v.blocks[v.at];
    const size_t here = std::min(static_cast<size_t>(n), b->count - v.pos);
    std::memcpy(out, b->numbers.get() + v.pos, here * sizeof(float));
    out += here;
    v.pos += here;
    v.left -= here;
    n -= static_cast<int>(here);
    if (v.pos == b->count && v.at + 1 < v.blocks.size()) {
      ++v.at;
      v.pos = 0;
    }
  }
}

// The message of a side that ended at bad content or a read failure.
std::string end_message(Run& run, const SideView& v) {
  const Side& side = *v.side;
  if (v.end == End::kRead) return cannot("read", side.object);
  // The block that ended the side, or what the side kept of it.
  const Block& b = v.end_block != nullptr ? *v.end_block : side.end_block;
  const uint64_t line = b.bad_line != 0 ? b.bad_line : side.reader->line_at(b.bad_offset);
  return object_text(side.object,
                     describe_content_error(run.obj[side.object - 1], line, b.what, v.head));
}

// Pairs the objects' numbers into the chunk in hand, pass by pass, as far
// as the numbers there allow: the first bad number or pair stops the pass
// as it stops a run of one worker.
void assemble(Run& run, Pass& p, Chunk& c) {
  SideView v[2];
  uint64_t gen_seen;
  {
    // The data generation with the views, under one lock: a block parsed
    // after them wakes the assembler again.
    std::lock_guard<std::mutex> lock(run.mu);
    v[0] = view_of(p.side[0]);
    v[1] = view_of(p.side[1]);
    gen_seen = run.data_gen;
  }
  Failure f;
  bool pass_over = false, stuck = false;
  const size_t room = c.room;
  while (static_cast<size_t>(c.pairs) < room) {
    const int64_t pass_index = c.first_pair + c.pairs;
    float* const pair = c.c.get() + 18 * static_cast<size_t>(c.pairs);
    // How many numbers each side gives this pass: 9, fewer at its end
    // (origin when none), or not known yet. Nine from inside one block
    // are copied straight; otherwise the numbers there are taken at once,
    // so that their blocks can go back to the pool.
    int n[2] = {0, 0};
    bool fails[2] = {false, false};
    for (int s = 0; s < 2; ++s) {
      Side& side = *v[s].side;
      SideView& view = v[s];
      if (side.pending_count == 0 && !view.blocks.empty() &&
          view.blocks[view.at]->count - view.pos >= 9) {
        std::memcpy(pair + 9 * s, view.blocks[view.at]->numbers.get() + view.pos,
                    9 * sizeof(float));
        view.pos += 9;
        view.left -= 9;
        n[s] = 9;
        continue;
      }
      const int more = static_cast<int>(
          std::min<uint64_t>(view.left, static_cast<uint64_t>(9 - side.pending_count)));
      take(view, more, side.pending + side.pending_count);
      side.pending_count += more;
      if (side.pending_count == 9) {
        std::memcpy(pair + 9 * s, side.pending, 9 * sizeof(float));
        side.pending_count = 0;
        n[s] = 9;
      } else if (view.ends) {
        n[s] = side.pending_count;
        fails[s] = view.end == End::kContent || view.end == End::kRead;
      } else {
        stuck = true;
      }
    }
    if (stuck) {
      // What a side copied straight for this pair goes back to its
      // staging, to wait there for the other side.
      for (int s = 0; s < 2; ++s) {
        Side& side = *v[s].side;
        if (n[s] == 9 && side.pending_count == 0) {
          std::memcpy(side.pending, pair + 9 * s, 9 * sizeof(float));
          side.pending_count = 9;
        }
      }
      break;
    }
    if (fails[0] || fails[1]) {
      const int s = fails[0] ? 0 : 1;
      f.frame = p.first;
      f.stage = 1;
      f.pass = pass_index;
      f.order = kReadObject1 + s;
      f.message = end_message(run, v[s]);
      break;
    }
    if (n[0] == 0 && n[1] == 0 && pass_index > 0) {
      pass_over = true;  // both ended: no pass more
      break;
    }
    for (int s = 0; s < 2; ++s) {
      Side& side = *v[s].side;
      float* const out = pair + 9 * s;
      if (n[s] < 9) {
        if (n[s] == 0) {
          std::fill(out, out + 9, 0.0f);  // the origin, once the object has ended
        } else {
          // A trailing incomplete triangle keeps the rest from the one
          // before.
          const float* before = c.pairs > 0 ? pair - 18 + 9 * s : side.prev;
          std::copy(side.pending, side.pending + n[s], out);
          std::copy(before + n[s], before + 9, out + n[s]);
        }
        side.pending_count = 0;
      }
      side.taken += static_cast<uint64_t>(n[s]);
    }
    ++c.pairs;
    if (n[0] < 9 && n[1] < 9) {
      // Both ended in this pass: it is the last.
      pass_over = true;
      break;
    }
  }
  for (int s = 0; s < 2; ++s) {
    Side& side = *v[s].side;
    // The triangle the next chunk's first pair may need.
    if (c.pairs > 0) {
      std::memcpy(side.prev, c.c.get() + 18 * static_cast<size_t>(c.pairs - 1) + 9 * s,
                  sizeof side.prev);
    }
    if (v[s].ends && v[s].left == 0 && side.pending_count == 0) c.numbers_end[s] = side.taken;
  }
  std::lock_guard<std::mutex> lock(run.mu);
  for (int s = 0; s < 2; ++s) {
    Side& side = *v[s].side;
    // The blocks taken whole leave the queue; the one that ends the object
    // ends its side.
    size_t gone = v[s].at;
    if (!v[s].blocks.empty() && v[s].pos == v[s].blocks[v[s].at]->count) {
      const Block& b = *v[s].blocks[v[s].at];
      if (b.last) {
        side.end = v[s].end;
        side.end_block.bad_offset = b.bad_offset;
        side.end_block.bad_line = b.bad_line;
        side.end_block.what = b.what;
      }
      ++gone;
    }
    for (size_t k = 0; k < gone; ++k) {
      side.queue.front()->state = Block::State::kFree;
      side.queue.pop_front();
    }
    side.front_taken = gone > v[s].at ? 0 : v[s].pos;
    if (side.end != End::kNone) {
      side.read_done = true;
      while (!side.queue.empty() && side.queue.front()->state != Block::State::kParsing) {
        side.queue.front()->state = Block::State::kFree;
        side.queue.pop_front();
      }
    }
  }
  p.assembling = false;
  --p.busy;
  --c.busy;
  p.pairs = c.first_pair + c.pairs;
  if (!f.message.empty()) {
    run.fail(std::move(f));
    p.stopped = true;
  }
  p.stuck = stuck;
  p.stuck_at = gen_seen;
  const bool chunk_done = static_cast<size_t>(c.pairs) == room || pass_over;
  if (p.stopped) {
    // Its first frame has failed: no frame of the pass is written.
    c.state = Chunk::State::kFree;
    p.current = nullptr;
    return;
  }
  if (chunk_done) {
    p.current = nullptr;
    if (c.pairs == 0) {
      c.state = Chunk::State::kFree;
    } else {
      c.state = Chunk::State::kAssembled;
      c.index = p.chunks++;
      if (p.window.empty()) p.window_base = c.index;
      p.window.push_back(&c);
      const size_t frames = static_cast<size_t>(p.last - p.first + 1);
      std::fill(c.offset.begin(), c.offset.begin() + static_cast<long>(frames), int64_t{-1});
      std::fill(c.length.begin(), c.length.begin() + static_cast<long>(frames), int64_t{-1});
    }
  }
  if (pass_over) {
    p.assembled = true;
    for (int k = p.first; k <= p.last; ++k) {
      FrameFile& ff = run.frames[static_cast<size_t>(k)];
      ff.chunks = p.chunks;
      ff.passes = static_cast<int32_t>(p.pairs);
      check_complete(run, k);
    }
  }
}

// How many numbers of side `s` pair `i` of a chunk took: 9, fewer at the
// side's end, -1 for the origin after it.
int numbers_taken(const Chunk& c, int s, int i) {
  const uint64_t first = 9 * static_cast<uint64_t>(c.first_pair + i);
  if (c.numbers_end[s] == UINT64_MAX || c.numbers_end[s] >= first + 9) return 9;
  return c.numbers_end[s] > first ? static_cast<int>(c.numbers_end[s] - first) : -1;
}

// The linear morph's limit on a chunk's pairs: the first pair whose
// difference overflows, as read_triangle_pair refuses it. Returns false
// with the failure when there is one.
bool check_pairs(Run& run, Pass& p, const Chunk& c, Failure* f) {
  for (int i = 0; i < c.pairs; ++i) {
    const float* pair = c.c.get() + 18 * static_cast<size_t>(i);
    const int k = overflowing_difference(pair, pair + 9);
    if (k < 0) continue;
    // The number read last of the two: object 2's where it gave one.
    const int s = k < numbers_taken(c, 1, i) ? 1 : 0;
    const uint64_t index = 9 * static_cast<uint64_t>(c.first_pair + i) + static_cast<uint64_t>(k);
    const std::string what =
        s == 1 ? overflow_what(pair[9 + k], pair[k], 1) : overflow_what(pair[k], pair[9 + k], 2);
    std::string head;
    {
      std::lock_guard<std::mutex> lock(run.mu);
      head = p.side[s].head;
    }
    f->frame = p.first;
    f->stage = 1;
    f->pass = c.first_pair + i;
    f->order = kCheckPair;
    f->message = object_text(
        s + 1, describe_content_error(run.obj[s], line_of_number(run.obj[s], index), what, head));
    return false;
  }
  return true;
}

// Flags and increments of a chunk's pairs; and the checks the pairing
// leaves to here, to be made side by side over chunks: whether every field
// of every frame is narrow (the frames' text lengths are known then), and
// the morph's limit.
void prepare(Run& run, Pass& p, Chunk& c) {
  const float* pair = c.c.get();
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

// One frame's text of a chunk, written to its place in the frame file.
void format(Run& run, Pass& p, Chunk& c, int frame, char* buffer) {
  MorphState& m = morph;
  m.cur_frame = frame;
  TriangleText text;
  text.start(buffer);
  for (int i = 0; i < c.pairs; ++i) {
    take_pair(c.kept[static_cast<size_t>(i)]);
    calculate();
    write_triangle(text);
  }
  const int64_t length = text.finish() - buffer;
  const size_t k = static_cast<size_t>(frame - p.first);
  int64_t offset = -1;
  int fd = -1;
  {
    std::unique_lock<std::mutex> lock(run.mu);
    if (!c.narrow) {
      c.length[k] = length;
      place(run, p, frame);
      run.placed.notify_all();
    }
    run.placed.wait(lock, [&] { return c.offset[k] >= 0 || frame >= run.limit; });
    if (frame < run.limit) offset = c.offset[k];
    fd = run.frames[static_cast<size_t>(frame)].fd;
  }
  const int error = offset >= 0 ? os::pwrite_all(fd, buffer, static_cast<size_t>(length),
                                                 static_cast<off_t>(offset))
                                : 0;
  std::lock_guard<std::mutex> lock(run.mu);
  if (error != 0) {
    Failure f;
    // Met, as a run of one worker meets it, once the frame's passes are
    // done: however the frame is cut into writes.
    f.frame = frame;
    f.stage = 1;
    f.pass = kAfterPasses;
    f.order = kWriteFrame;
    f.message = failure_text("Cannot write output object file");
    run.fail(std::move(f));
  } else if (offset >= 0) {
    ++run.frames[static_cast<size_t>(frame)].written;
    check_complete(run, frame);
  }
  --c.busy;
  --p.busy;
}

void commit(Run& run, int frame) {
  int error = 0;
  const bool ok = frame_commit(frame, &error);
  std::lock_guard<std::mutex> lock(run.mu);
  run.committing = false;
  FrameFile& f = run.frames[static_cast<size_t>(frame)];
  f.fd = -1;
  if (ok) {
    run.passes_of[static_cast<size_t>(frame)] = f.passes;
    ++run.next_commit;
  } else {
    Failure fail;
    fail.frame = frame;
    fail.stage = 1;
    fail.pass = kAfterPasses;
    fail.order = kWriteFrame;
    fail.message = failure_text("Cannot write output object file");
    run.fail(std::move(fail));
  }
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
    case Kind::kFormat:
      format(run, *t.pass, *t.chunk, t.frame, run.buffers[static_cast<size_t>(worker)].get());
      break;
  }
}

// The status rows, as a run of one worker leaves them when `frame` is
// being written with `passes` of its passes done.
class StatusRows {
 public:
  explicit StatusRows(const Run& run) : run_(run) {}

  // Frame `frame` is the one in hand; `passes` of its passes are done.
  void show(int frame, int32_t passes) {
    if (frame != shown_frame_) {
      char text[64];
      std::snprintf(text, sizeof text, "%s Current frame %.3d of %.3d", kBlockGlyph, frame,
                    run_.num_frames);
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

// The lowest frame not yet renamed and its passes so far, roughly: the
// chunks written. With `mu` held.
void lowest_in_hand(const Run& run, int* frame, int32_t* passes) {
  *frame = std::min(run.next_commit, run.last);
  const FrameFile& f = run.frames[static_cast<size_t>(*frame)];
  if (*frame < run.next_commit) {
    *passes = run.passes_of[static_cast<size_t>(*frame)];
    return;
  }
  int64_t done = f.written * static_cast<int64_t>(run.chunk_pairs);
  if (f.chunks >= 0) done = std::min<int64_t>(done, f.passes);
  *passes = static_cast<int32_t>(std::min<int64_t>(done, INT32_MAX));
}

// Memory ran out in a task: the run stops where it is, keeping the frames
// renamed so far, and every worker leaves. With `mu` held.
void out_of_memory(Run& run) {
  Failure f;
  f.frame = run.next_commit;
  f.message = failure_text("Not enough memory for the run");
  run.fail(std::move(f));
  run.done = true;
  run.wake.notify_all();
  run.placed.notify_all();
}

// What every worker runs, the program's own thread with the status rows.
void work(Run& run, int worker, StatusRows* rows) {
  ensure_extended_mode();
  if (rows == nullptr) {
    MorphState& m = morph;
    m.num_frames = run.num_frames;
  }
  std::unique_lock<std::mutex> lock(run.mu);
  auto next_refresh = std::chrono::steady_clock::now();
  while (!run.done) {
    if (rows != nullptr && std::chrono::steady_clock::now() >= next_refresh) {
      int frame;
      int32_t passes;
      lowest_in_hand(run, &frame, &passes);
      rows->show(frame, passes);
      lock.unlock();
      console_refresh();
      lock.lock();
      next_refresh = std::chrono::steady_clock::now() + kRefreshPeriod;
    }
    Task t;
    try {
      t = pick(run);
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
    release(run);
  }
}

// Before anything is written: no frame file name of the run may name one
// of the object files, or the run would replace its own input; and where
// that can't be told, the run does not go on.
bool frames_spare_objects(const Run& run, const MorphState& m) {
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
                                    shown_text(run.obj[k])));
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
  for (int k = 0; k < 2; ++k) {
    const int object = k + 1;
    int error = 0;
    std::unique_ptr<TextReader> in = TextReader::open(run.obj[k].c_str(), &error);
    if (in == nullptr) {
      report_failure(cannot("open", object));
      return false;
    }
    if (in->failure() != TextReader::Failure::kNone) {
      report_failure(cannot("read", object));
      return false;
    }
    const FileKind kind = in->status().kind;
    if (kind == FileKind::kFifo || kind == FileKind::kSocket) {
      report_failure(
          object_text(object, shown_text(run.obj[k]) + " is a " +
                                  (kind == FileKind::kFifo ? "pipe" : "socket") +
                                  ", which can't be read again from its start for every frame"));
      return false;
    }
    run.reference[k] = in->status();
  }
  return true;
}

// The pools for `workers` workers. Returns false when memory is short.
bool allocate(Run& run, int workers) {
  try {
    const size_t frames_per_pass = static_cast<size_t>(std::min(run.batch, run.last + 1));
    // Enough chunks that every worker has frames of them to write twice
    // over, and more being paired and prepared beside them; enough blocks
    // that every worker can be parsing one.
    const int per_pass = static_cast<int>(frames_per_pass);
    run.chunks_in_flight = 2 * ((workers + per_pass - 1) / per_pass) + 6;
    const int blocks = std::min(workers, 16) + 4;
    for (int s = 0; s < 2; ++s) {
      run.blocks[s].clear();
      for (int i = 0; i < blocks; ++i) {
        auto b = std::make_unique<Block>();
        b->text.reset(new char[run.block_text + kParsePadding]);
        b->numbers.reset(new float[numbers_in_text_max(run.block_text)]);
        run.blocks[s].push_back(std::move(b));
      }
    }
    run.chunk_pool.clear();
    for (int i = 0; i < run.chunks_in_flight; ++i) {
      auto c = std::make_unique<Chunk>();
      c->c.reset(new float[18 * run.chunk_pairs]);
      c->kept.reset(new MorphPair[run.chunk_pairs]);
      c->offset.assign(frames_per_pass, -1);
      c->length.assign(frames_per_pass, -1);
      run.chunk_pool.push_back(std::move(c));
    }
    run.buffers.clear();
    for (int w = 0; w < workers; ++w) {
      run.buffers.emplace_back(new char[TriangleText::room_for(run.chunk_pairs)]);
    }
    run.workers = workers;
    return true;
  } catch (const std::bad_alloc&) {
    for (auto& b : run.blocks) b.clear();
    run.chunk_pool.clear();
    run.buffers.clear();
    return false;
  }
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
  int32_t passes = 0;
  if (f.stage == 1) {
    const FrameFile& ff = run.frames[static_cast<size_t>(f.frame)];
    passes = static_cast<int32_t>(f.pass == kAfterPasses ? ff.passes
                                                         : std::min<int64_t>(f.pass, INT32_MAX));
    rows.show(f.frame, passes);
  } else if (f.frame > 0) {
    rows.show(f.frame - 1, run.passes_of[static_cast<size_t>(f.frame - 1)]);
  }
  m.cur_frame = f.frame;
  m.num_triang = passes;
  m.tot_triang = f.frame == 0 ? 0 : run.passes_of[static_cast<size_t>(f.frame - 1)];
}

// The workers for a run: the processors it may use, but no more than the
// work the objects' sizes promise can pay for: a worker for every
// kWorkPerWorker triangle-frames (a triangle takes some 80 bytes of text),
// so that a small run starts no threads that would cost more than they
// give.
int workers_for(const Run& run, const FrameLoopOptions& options) {
  if (options.workers > 0) return options.workers;
  constexpr int64_t kTriangleText = 80;
  constexpr int64_t kWorkPerWorker = 30000;  // about 1.5 ms on one processor
  const int64_t triangles = std::max(run.reference[0].size, run.reference[1].size) / kTriangleText;
  const int64_t work = (triangles + 1) * (run.last + 1);
  return static_cast<int>(std::min<int64_t>(os::usable_cpus(), work / kWorkPerWorker + 1));
}

// Runs the frames with the workers the run can have: the program's own
// thread and as many more as memory and the system allow.
int run_frames(Run& run, int workers) {
  while (!allocate(run, workers)) {
    if (workers == 1) {
      report_failure(failure_text("Not enough memory for the run"));
      return 1;
    }
    workers = (workers + 1) / 2;
  }
  StatusRows rows(run);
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
  if (run.failure.frame == INT_MAX && run.next_commit <= run.last) {
    // Never so: every frame is renamed or a failure says why not. Should
    // the work ever stop short, the run does not claim to be complete.
    Failure f;
    f.frame = run.next_commit;
    f.stage = 1;
    f.message = failure_text("Cannot write output object file");
    run.fail(std::move(f));
  }
  frames_end();
  finish(run, rows);
  if (run.failure.frame != INT_MAX) {
    report_failure(run.failure.message);
    return 1;
  }
  return 0;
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

namespace {
int run_processor(const FrameLoopOptions& options);
}  // namespace

int processor() { return processor(FrameLoopOptions{}); }

int processor(const FrameLoopOptions& options) {
  try {
    return run_processor(options);
  } catch (const std::bad_alloc&) {
    // Before the workers start (what they meet, they handle themselves).
    frames_end();
    report_failure(failure_text("Not enough memory for the run"));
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
    // Every frame of a pass holds its temporary open until it is renamed,
    // and two passes can be open.
    const int descriptors = std::max(1, (os::open_files_max() - kSpareDescriptors) / 2);
    run.batch = std::clamp(std::min(options.batch, descriptors), 1, kBatchMax);
    run.chunk_pairs = static_cast<size_t>(std::max(1, options.chunk));
    run.block_text = static_cast<size_t>(std::max(16, options.block));
    run.carry_max = std::min(kCarryMax, run.block_text / 2 - 1);
    if (!find_objects(run) || !frames_spare_objects(run, m)) return 1;
    char prefix[kFrameNameMax + 1];
    build_frame_name(m.output, 0, prefix);
    prefix[std::strlen(prefix) - 3 - (sizeof kFrameSuffix - 1)] = '\0';
    frames_begin(prefix, run.last);
    run.frames.assign(static_cast<size_t>(run.last) + 1, FrameFile());
    run.passes_of.assign(static_cast<size_t>(run.last) + 1, -1);
    if (run_frames(run, workers_for(run, options)) != 0) return 1;
  }
  m.triang = static_cast<int64_t>(m.tot_triang) * m.num_frames;
  gotoxy(1, kSummaryRow);
  cprintf("%s Operation complete\r\n%s %.6lld triangles processed\r\n", kBlockGlyph, kBlockGlyph,
          static_cast<long long>(m.triang));
  return 0;
}

}  // namespace

}  // namespace tweenoid
