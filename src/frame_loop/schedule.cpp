#include "frame_loop/schedule.h"

#include <algorithm>
#include <memory>

namespace tweenoid {
namespace pipeline {

namespace {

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

// How many frames of chunk `c` of pass `p` the next task writes: frames
// still wanted whose temporaries are made, up to frames_a_task of a narrow
// chunk, one of another. 0 when there are none now.
int frames_to_write(const Run& run, const Pass& p, const Chunk& c) {
  const int end = std::min(frames_end_of(run, p), run.commits.created_end());
  if (c.state != Chunk::State::kReady || p.first >= run.commits.limit() || c.next_frame >= end)
    return 0;
  return c.narrow ? std::min(run.frames_a_task, end - c.next_frame) : 1;
}

// Hands out the next `frames` frames of chunk `c` of pass `p` to write.
Task write_task(Pass& p, Chunk& c, int frames) {
  ++c.busy;
  ++p.busy;
  Task t;
  t.kind = Kind::kFormat;
  t.pass = &p;
  t.chunk = &c;
  t.frame = c.next_frame;
  t.frames = frames;
  c.next_frame += frames;
  return t;
}

// The pass `p` when it is still one of the run's, else null.
Pass* open_pass_of(const Run& run, const Pass* p) {
  for (const auto& pp : run.passes) {
    if (pp.get() == p) return pp.get();
  }
  return nullptr;
}

// What goes on with the data of `last`, the task the worker has just done,
// while that data is in the worker's caches: the chunk it paired, it
// prepares; of the chunk it prepared or wrote frames of, it writes the next
// frames, where their places in the files are known (so that it never
// waits for a place that only text it is to write itself would give).
// Returns false when there is nothing of the kind.
bool go_on(Run& run, const Task& last, Task* t) {
  if (last.kind != Kind::kAssemble && last.kind != Kind::kPrepare && last.kind != Kind::kFormat)
    return false;
  Pass* p = open_pass_of(run, last.pass);
  Chunk& c = *last.chunk;
  if (p == nullptr || !p->opened || c.pass != p || !pass_wanted(run, *p)) return false;
  if (last.kind == Kind::kAssemble) {
    if (c.state != Chunk::State::kAssembled || c.busy != 0) return false;
    ++c.busy;
    ++p->busy;
    t->kind = Kind::kPrepare;
    t->pass = p;
    t->chunk = &c;
    return true;
  }
  const int frames = frames_to_write(run, *p, c);
  if (frames == 0) return false;
  for (int k = c.next_frame; k < c.next_frame + frames; ++k) {
    if (c.offset[static_cast<size_t>(k - p->first)] < 0) return false;
  }
  *t = write_task(*p, c, frames);
  return true;
}

}  // namespace

Task pick(Run& run, const Task& last) {
  Task t;
  // Frames renamed as soon as they can be.
  if (run.commits.begin_commit(&t.frame)) {
    t.kind = Kind::kCommit;
    return t;
  }
  // The next pass, once the one before has read its objects and every
  // frame before it has its temporary (frames are made in frame order).
  if (!run.opening && !run.commits.creating() && run.next_pass <= run.last &&
      run.next_pass < run.commits.limit() && run.passes.size() < 2 &&
      run.commits.created_end() == run.next_pass &&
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
  if (!run.commits.creating() && !run.passes.empty()) {
    for (auto& p : run.passes) {
      if (p->opened && run.commits.create_wanted(p->first, p->last)) {
        t.kind = Kind::kCreate;
        t.frame = run.commits.begin_create();
        return t;
      }
    }
  }
  // A worker goes on with the data it has in hand.
  if (go_on(run, last, &t)) return t;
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
    if (p.first >= run.commits.limit()) continue;
    for (Chunk* c : p.window) {
      if (c == nullptr) continue;
      const int frames = frames_to_write(run, p, *c);
      if (frames > 0) return write_task(p, *c, frames);
    }
  }
  return t;
}

void release(Run& run) {
  for (auto it = run.passes.begin(); it != run.passes.end();) {
    Pass& p = **it;
    const bool wanted = pass_wanted(run, p);
    const bool formatting = p.first < run.commits.limit();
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
    if (over && !(p.first < run.commits.limit() && !p.assembled)) {
      it = run.passes.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace pipeline
}  // namespace tweenoid
