/*
 * Tracks frames by two rising marks, created_end_ for temporaries and next_commit_ for renames,
 * and by limit_, which falls to the frame of the earliest failure kept. Creation and renaming each
 * take two steps: begin_create() or begin_commit() hands out a frame under the caller's lock and
 * raises a flag, then create() or commit() calls the store unlocked and locks to record the result
 * and clear the flag. end() turns the final state into counters and rows.
 */
#include "frame_loop/frame_commits.h"

#include <algorithm>
#include <utility>

#include "messages.h"

namespace tweenoid {

Failure write_failure(int frame) {
  Failure f;
  f.frame = frame;
  f.stage = kInFramePasses;
  f.pass = kAfterPasses;
  f.order = kWriteFrame;
  f.message = cannot_write_message();
  return f;
}

FrameCommits::FrameCommits(int last, int open_max)
    : last_(last),
      open_max_(open_max),
      frames_(static_cast<size_t>(last + 1)),
      passes_of_(static_cast<size_t>(last + 1), -1) {}

// The comparison is strict, so of two failures at the same place the first reported stays. limit_
// only falls: after a failure at frame 7, one at frame 4 lowers it to 4, and one at frame 5 is
// then dropped.
bool FrameCommits::fail(Failure f) {
  if (!f.before(failure_)) return false;
  failure_ = std::move(f);
  limit_ = failure_.frame;
  return true;
}

bool FrameCommits::create_wanted(int first, int last) const {
  const int k = created_end_;
  const bool wanted = k < limit_ || (k == first && failed_in_passes_of(k));
  return wanted && k >= first && k <= last && k - next_commit_ < open_max_;
}

// create_wanted() doesn't look at creating_, so the caller must check creating() too: created_end_
// moves only in create(), and a second call before that would hand out the same frame.
int FrameCommits::begin_create() {
  creating_ = true;
  return created_end_;
}

bool FrameCommits::create(FrameStore& store, int frame, std::mutex& mu) {
  int error = 0;
  const int fd = store.create(frame, &error);
  std::lock_guard<std::mutex> lock(mu);
  creating_ = false;
  created_end_ = std::max(created_end_, frame + 1);
  if (fd < 0) {
    Failure f;
    f.frame = frame;
    f.order = kCreateFrame;
    f.message = cannot_create_message();
    return fail(std::move(f));
  }
  frames_[static_cast<size_t>(frame)].fd = fd;
  return false;
}

void FrameCommits::pass_known(int k, int64_t chunks, int32_t passes) {
  FrameProgress& f = frames_[static_cast<size_t>(k)];
  f.chunks = chunks;
  f.passes = passes;
}

void FrameCommits::chunk_written(int k) { ++frames_[static_cast<size_t>(k)].written; }

bool FrameCommits::begin_commit(int* frame) {
  if (committing_ || next_commit_ > last_ || next_commit_ >= limit_ ||
      !frames_[static_cast<size_t>(next_commit_)].complete())
    return false;
  committing_ = true;
  *frame = next_commit_;
  return true;
}

bool FrameCommits::commit(FrameStore& store, int frame, std::mutex& mu) {
  int error = 0;
  const bool ok = store.commit(frame, &error);
  std::lock_guard<std::mutex> lock(mu);
  committing_ = false;
  FrameProgress& f = frames_[static_cast<size_t>(frame)];
  f.fd = -1;
  if (ok) {
    passes_of_[static_cast<size_t>(frame)] = f.passes;
    ++next_commit_;
    return false;
  }
  // next_commit_ stays, but limit_ is now at most this frame, so begin_commit() won't hand it out
  // again.
  return fail(write_failure(frame));
}

void FrameCommits::lowest_in_hand(int64_t chunk_pairs, int* frame, int32_t* passes) const {
  *frame = std::min(next_commit_, last_);
  const FrameProgress& f = frames_[static_cast<size_t>(*frame)];
  if (*frame < next_commit_) {
    *passes = passes_of_[static_cast<size_t>(*frame)];
    return;
  }
  int64_t done = f.written * chunk_pairs;
  // The last chunk may be partly filled: 3 chunks of 2048 pairs give 6144, cut to the pass's 5000.
  if (f.chunks >= 0) done = std::min<int64_t>(done, f.passes);
  *passes = static_cast<int32_t>(std::min<int64_t>(done, INT32_MAX));
}

void FrameCommits::check_all_committed() {
  if (failed() || next_commit_ > last_) return;
  Failure f;
  f.frame = next_commit_;
  f.stage = kInFramePasses;
  f.message = cannot_write_message();
  fail(std::move(f));
}

FrameCommits::End FrameCommits::end() const {
  End e;
  const Failure& f = failure_;
  if (!failed()) {
    const int32_t passes = passes_of_[static_cast<size_t>(last_)];
    e.show = true;
    e.show_frame = last_;
    e.show_passes = passes;
    e.cur_frame = last_ + 1;
    e.num_triang = 0;
    e.tot_triang = passes;
    return e;
  }
  int32_t passes = 0;
  if (f.stage == kInFramePasses) {
    const FrameProgress& ff = frames_[static_cast<size_t>(f.frame)];
    // A pass index equals the pairs done before it: a failure at pass 120 leaves 120.
    passes = static_cast<int32_t>(f.pass == kAfterPasses ? ff.passes
                                                         : std::min<int64_t>(f.pass, INT32_MAX));
    e.show = true;
    e.show_frame = f.frame;
    e.show_passes = passes;
  } else if (f.frame > 0) {
    e.show = true;
    e.show_frame = f.frame - 1;
    e.show_passes = passes_of_[static_cast<size_t>(f.frame - 1)];
  }
  e.cur_frame = f.frame;
  e.num_triang = passes;
  e.tot_triang = f.frame == 0 ? 0 : passes_of_[static_cast<size_t>(f.frame - 1)];
  return e;
}

}  // namespace tweenoid
