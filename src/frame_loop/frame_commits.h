// The frames of a run from their temporaries to their names, and the
// failure that stops the run. Frames are committed whole and in frame
// order: each frame's temporary is made in frame order, written by any
// worker in any order, and renamed once complete and once every frame
// before it is renamed, so the frames present are always frames 0 to j - 1.
// Of the failures the workers meet, the one kept is the one a run of one
// worker meets first (failure.h); no frame from its frame on is wanted any
// more, and the end leaves the counters and rows that run leaves.
//
// The files themselves are a FrameStore's (the frame files of the
// platform, or a test's fake). The state is guarded by the caller's lock,
// which every method but create() and commit() expects held; those two
// call the store without it and take it to record what the store did.
#ifndef TWEENOID_FRAME_LOOP_FRAME_COMMITS_H_
#define TWEENOID_FRAME_LOOP_FRAME_COMMITS_H_

#include <cstdint>
#include <mutex>
#include <vector>

#include "frame_loop/failure.h"

namespace tweenoid {

// Where frames are made and renamed.
class FrameStore {
 public:
  virtual ~FrameStore() = default;
  // Makes the temporary of `frame`. Returns a descriptor open for writing,
  // or -1 with the reason in *error.
  virtual int create(int frame, int* error) = 0;
  // Renames the written temporary of `frame` to the frame's name. Returns
  // false with the reason in *error when that fails; the temporary is gone
  // then.
  virtual bool commit(int frame, int* error) = 0;
};

// A frame file being made.
struct FrameProgress {
  int fd = -1;
  int64_t written = 0;  // chunks written
  int64_t chunks = -1;  // of its pass, once assembled
  int32_t passes = 0;   // of its pass, once assembled
  // Every chunk of its pass written.
  bool complete() const { return chunks >= 0 && written == chunks; }
};

// A frame's text that could not be written, or the frame renamed: met, as
// a run of one worker meets it, once the frame's passes are done, however
// the frame is cut into writes.
Failure write_failure(int frame);

class FrameCommits {
 public:
  // For frames 0 to `last`, with at most `open_max` temporaries made and
  // not yet renamed at once (each holds a descriptor).
  explicit FrameCommits(int last = -1, int open_max = INT_MAX);

  // --- The failure.

  // Keeps `f` when a run of one worker meets it before the failure kept so
  // far. Returns whether it did (no frame from its frame on is wanted
  // then).
  bool fail(Failure f);
  const Failure& failure() const { return failure_; }
  bool failed() const { return failure_.frame != INT_MAX; }
  // The first frame no more wanted: the failure's (INT_MAX without one).
  int limit() const { return limit_; }
  // Whether the failure kept is met in the passes of `frame`.
  bool failed_in_passes_of(int frame) const {
    return failure_.frame == frame && failure_.stage == kInFramePasses;
  }

  // --- Temporaries, made in frame order, one at a time.

  // Frames below have their temporary, or failed to get one.
  int created_end() const { return created_end_; }
  bool creating() const { return creating_; }
  // Whether the next temporary is wanted for an open pass serving frames
  // `first` to `last`: a frame still wanted, or the pass's first frame
  // when the failure kept is met in its passes (its creation may yet fail,
  // which a run of one worker meets first); and within `open_max` of the
  // lowest frame not yet renamed.
  bool create_wanted(int first, int last) const;
  // Hands out the making of the next temporary; returns its frame.
  int begin_create();
  // Makes the temporary of `frame`, handed out by begin_create(), in
  // `store`, without `mu`, then records it with `mu` held: a failure is
  // the frame's creation failure. Returns whether a failure was kept.
  bool create(FrameStore& store, int frame, std::mutex& mu);

  // --- The frames' text.

  FrameProgress& frame(int k) { return frames_[static_cast<size_t>(k)]; }
  const FrameProgress& frame(int k) const { return frames_[static_cast<size_t>(k)]; }
  // Frame k's pass is assembled: it has `chunks` chunks and `passes`
  // passes.
  void pass_known(int k, int64_t chunks, int32_t passes);
  // One more chunk of frame k is written.
  void chunk_written(int k);

  // --- Commits, in frame order, one at a time.

  // Hands out the commit of the lowest frame not yet renamed when it is
  // complete and still wanted, and no commit is under way: true with its
  // number in *frame.
  bool begin_commit(int* frame);
  // Renames `frame`, handed out by begin_commit(), in `store`, without
  // `mu`, then records it with `mu` held: a failure is met as a write
  // failure after the frame's passes. Returns whether a failure was kept.
  bool commit(FrameStore& store, int frame, std::mutex& mu);
  // Frames below are renamed.
  int next_commit() const { return next_commit_; }
  // The passes of every frame renamed; -1 for the others.
  const std::vector<int32_t>& passes_of() const { return passes_of_; }

  // --- The end.

  // The lowest frame not yet renamed and its passes so far, roughly: the
  // chunks written, `chunk_pairs` pairs each.
  void lowest_in_hand(int64_t chunk_pairs, int* frame, int32_t* passes) const;
  // Once the work has stopped: when no failure is kept but a frame is not
  // renamed, keeps a write failure there, so that the run never claims to
  // be complete (never so: every frame is renamed or a failure says why
  // not).
  void check_all_committed();
  // What a run of one worker leaves at its end: the frame and passes its
  // rows show (when `show`; else they show nothing), and its counters.
  struct End {
    bool show = false;
    int show_frame = 0;
    int32_t show_passes = 0;
    int cur_frame = 0;
    int32_t num_triang = 0, tot_triang = 0;
  };
  End end() const;

 private:
  int last_;
  int open_max_;
  Failure failure_;
  int limit_ = INT_MAX;
  std::vector<FrameProgress> frames_;
  std::vector<int32_t> passes_of_;
  int created_end_ = 0;
  bool creating_ = false;
  int next_commit_ = 0;
  bool committing_ = false;
};

}  // namespace tweenoid

#endif  // TWEENOID_FRAME_LOOP_FRAME_COMMITS_H_
