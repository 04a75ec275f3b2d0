// The frame loop: writes one frame file for every frame number from 0 to
// num_frames, running the per-triangle pipeline (read, morph, write) once
// per triangle pair until both object files are exhausted, while rows 9
// and 10 of the console follow the work; then writes the summary on rows
// 11 and 12.
//
// The work is shared by workers, each with its own Morph state: a worker
// takes a contiguous run of frames and does them in batches of consecutive
// frames, where one pass over the two objects (opened afresh for the
// batch, read from their start) serves every frame of the batch: each
// triangle pair is read, flagged and stepped once, and its triangle for
// every frame of the batch goes to that frame's own file. Memory stays the
// same whatever the objects' size and the frame count: one triangle pair
// per worker and a fixed budget of output buffers.
//
// Frames are committed whole, in frame order: each is written under a
// hidden temporary name and renamed to its name once complete and every
// frame before it is, so the frames present are always frames 0 to j - 1.
// The result does not depend on the number of workers or the batch size:
// the same frame bytes, screen, messages and leftovers. A failure that a
// one-worker run meets at the start of frame k (an object that can't be
// opened or has changed, a frame file that can't be created) leaves
// exactly frames 0 to k - 1; a failure in a pass (bad content, a read or
// write error) leaves complete frames 0 to j - 1 and nothing else.
//
// A frame file is named from the first six characters of the output name,
// the frame number with at least three digits and ".raw" (cube000.raw).
#ifndef TWEENOID_FRAME_LOOP_H_
#define TWEENOID_FRAME_LOOP_H_

namespace tweenoid {

// The most frames one pass serves: memory holds this many output buffers
// per worker.
constexpr int kBatchMax = 16;

// How the work is shared; the program uses the defaults.
struct FrameLoopOptions {
  int workers = 0;        // 0: the processors this process may run on
  int batch = kBatchMax;  // most frames served by one pass (1 to kBatchMax)
};

// Runs the frames for the answers in the Morph state. Returns 0 after a
// normal run and 1 after a failure, whose message is already on standard
// error: an object file that can't be opened or read, holds bad content,
// is a pipe or changes during the run; a frame file that can't be created
// or written; or a frame file name that names one of the object files, or
// of which that can't be told (found before anything is written). At the
// end the counters of the Morph state hold what a run of one worker leaves
// there.
int processor();
int processor(const FrameLoopOptions& options);

// Builds the name of frame `frame` from `output` into `out`, which has room
// for kFrameNameMax + 1 bytes.
void build_frame_name(const char* output, int frame, char* out);

}  // namespace tweenoid

#endif  // TWEENOID_FRAME_LOOP_H_
