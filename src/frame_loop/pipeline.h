// The frame loop's pipeline: the state its workers share, and the tasks
// they take from it. One pass over the two objects serves a batch of
// consecutive frames. Each object is read in blocks of text that the
// workers parse side by side (reading.h); the numbers are paired, triangle
// by triangle, into chunks of triangle pairs by one worker at a time
// (pairing.h); each chunk's pairs are then read, flagged and stepped once,
// and every frame of the pass is written from the chunk by whichever
// worker is free, the chunk's text going to its place in the frame file
// (writing.h). The schedule (schedule.h) hands out these tasks so that
// memory stays in the fixed pools below and frames come in frame order;
// the frames' temporaries, their commits and the failure are the
// FrameCommits'.
//
// Everything here is guarded by Run::mu, but for what a task has taken for
// itself while it runs: the block it reads or parses, the chunk it pairs,
// prepares or writes a frame's text of.
#ifndef TWEENOID_FRAME_LOOP_PIPELINE_H_
#define TWEENOID_FRAME_LOOP_PIPELINE_H_

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "frame_loop/failure.h"
#include "frame_loop/frame_commits.h"
#include "geometry/morph_stages.h"
#include "platform/block_reader.h"
#include "platform/pool_memory.h"
#include "platform/text_stream.h"

namespace tweenoid {
namespace pipeline {

// The most frames one pass serves: each holds its temporary open until it
// is renamed.
constexpr int kBatchMax = 128;
// Triangle pairs a chunk holds, and bytes of text a block holds.
constexpr int kChunkPairs = 2048;
constexpr int kBlockText = 1 << 16;
// A run without whitespace longer than this is left to the reader that
// takes one number at a time: no real number comes near it.
constexpr size_t kCarryMax = 4096;
// Frames of a narrow chunk one task writes at most: each pair is taken
// into the Morph state once for all of them, so that its data is read
// from memory once.
constexpr int kFramesATask = 4;
// Triangle pairs of a pass's first chunk; the next ones double up to the
// chunk size.
constexpr size_t kFirstChunkPairs = 256;

// A block of an object's text, and the numbers parsed from it (both in
// the run's pools).
struct Block {
  enum class State { kFree, kRead, kParsing, kParsed };
  State state = State::kFree;
  char* text = nullptr;
  float* numbers = nullptr;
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
  float* c = nullptr;                   // 18 a pair: object 1's nine, object 2's
  MorphPair* kept = nullptr;            // after function and increment (both in the pools)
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

// Where a frame's text goes in its file.
struct FramePlace {
  int64_t next_chunk = 0;  // chunks of its pass whose place in the file is known
  int64_t end = 0;         // where the next one's text begins
};

// A worker's tasks: a frame renamed or its temporary made (the
// FrameCommits'), a pass opened, a block read or parsed (reading.h), a
// chunk assembled (pairing.h), prepared or a frame's text of it written
// (writing.h).
enum class Kind { kNone, kCommit, kOpen, kCreate, kRead, kParse, kAssemble, kPrepare, kFormat };

struct Task {
  Kind kind = Kind::kNone;
  Pass* pass = nullptr;
  int side = 0;
  Block* block = nullptr;
  Chunk* chunk = nullptr;
  int frame = 0;
  int frames = 1;  // of a kFormat task: frames frame to frame + frames - 1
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
  int frames_a_task = 1;    // of a narrow chunk, at most
  FileStatus reference[2];  // the objects as the run found them
  std::vector<std::unique_ptr<Block>> blocks[2];
  std::vector<std::unique_ptr<Chunk>> chunk_pool;
  // A worker's buffers for the text of its task's frames: the first with
  // room for any chunk's text, the others for a narrow chunk's.
  std::vector<char*> buffers[kFramesATask];
  // The memory of every block's text and numbers, every chunk's pairs and
  // every buffer, in one allocation on huge pages (pool_memory.h).
  PoolMemory pools;

  std::mutex mu;
  // Workers with nothing to do wait on `wake`, and are woken one at a
  // time: a worker that finds a task wakes the next. Those whose text
  // waits for its place in the frame file wait on `placed`.
  std::condition_variable wake, placed;
  int waiting = 0;
  FrameCommits commits;  // the frames' temporaries, commits and the failure
  FrameStore* store = nullptr;
  std::vector<FramePlace> places;
  std::deque<std::unique_ptr<Pass>> passes;
  int next_pass = 0;  // first frame of the next pass
  bool opening = false;
  int in_progress = 0;
  bool done = false;
  uint64_t data_gen = 0;  // moves on whenever the assembler may get further

  // Keeps the failure a run of one worker meets first. With `mu` held.
  void fail(Failure f) {
    // Texts of frames no more wanted wait no longer.
    if (commits.fail(std::move(f))) placed.notify_all();
  }
};

// Whether a pass's pairs are still wanted: for frames of it, or to find a
// failure of its first frame that comes before one already found.
inline bool pass_wanted(const Run& run, const Pass& p) {
  if (p.first < run.commits.limit()) return true;
  return !p.assembled && !p.stopped && run.commits.failed_in_passes_of(p.first) &&
         run.commits.failure().pass > p.pairs;
}

// The end of the frames of a pass still wanted.
inline int frames_end_of(const Run& run, const Pass& p) {
  return std::min(p.last + 1, run.commits.limit());
}

}  // namespace pipeline
}  // namespace tweenoid

#endif  // TWEENOID_FRAME_LOOP_PIPELINE_H_
