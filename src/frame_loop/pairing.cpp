#include "frame_loop/pairing.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "geometry/triangle_file.h"
#include "messages.h"

namespace tweenoid {
namespace pipeline {

namespace {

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
    std::memcpy(out, b->numbers + v.pos, here * sizeof(float));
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
  if (v.end == End::kRead) return cannot_message("read", side.object);
  // The block that ended the side, or what the side kept of it.
  const Block& b = v.end_block != nullptr ? *v.end_block : side.end_block;
  const uint64_t line = b.bad_line != 0 ? b.bad_line : side.reader->line_at(b.bad_offset);
  return object_message(side.object,
                        describe_content_error(run.obj[side.object - 1], line, b.what, v.head));
}

// How many numbers of side `s` pair `i` of a chunk took: 9, fewer at the
// side's end, -1 for the origin after it.
int numbers_taken(const Chunk& c, int s, int i) {
  const uint64_t first = 9 * static_cast<uint64_t>(c.first_pair + i);
  if (c.numbers_end[s] == UINT64_MAX || c.numbers_end[s] >= first + 9) return 9;
  return c.numbers_end[s] > first ? static_cast<int>(c.numbers_end[s] - first) : -1;
}

}  // namespace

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
    float* const pair = c.c + 18 * static_cast<size_t>(c.pairs);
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
        std::memcpy(pair + 9 * s, view.blocks[view.at]->numbers + view.pos, 9 * sizeof(float));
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
      f.stage = kInFramePasses;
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
      std::memcpy(side.prev, c.c + 18 * static_cast<size_t>(c.pairs - 1) + 9 * s, sizeof side.prev);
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
      run.commits.pass_known(k, p.chunks, static_cast<int32_t>(p.pairs));
    }
  }
}

// The linear morph's limit on a chunk's pairs: the first pair whose
// difference overflows, as read_triangle_pair refuses it. Returns false
// with the failure when there is one.
bool check_pairs(Run& run, Pass& p, const Chunk& c, Failure* f) {
  for (int i = 0; i < c.pairs; ++i) {
    const float* pair = c.c + 18 * static_cast<size_t>(i);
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
    f->stage = kInFramePasses;
    f->pass = c.first_pair + i;
    f->order = kCheckPair;
    f->message = object_message(
        s + 1, describe_content_error(run.obj[s], line_of_number(run.obj[s], index), what, head));
    return false;
  }
  return true;
}

}  // namespace pipeline
}  // namespace tweenoid
