// The frame loop: writes one frame file for every frame number from 0 to
// num_frames, running the per-triangle pipeline (read, morph, write) once
// per triangle pair until both object files are exhausted, while rows 9
// and 10 of the console follow the work; then writes the summary on rows
// 11 and 12.
//
// The work is shared by workers (the program's own thread and one more per
// processor it may use), each with its own Morph state, by frames and by
// triangles at once. The frames go in batches of consecutive frames, and
// one pass over the two objects (opened afresh for the batch, read from
// their start) serves every frame of its batch: the objects are read in
// blocks of text that the workers parse side by side, the numbers are
// paired triangle by triangle into chunks of triangle pairs, each pair is
// read, flagged and stepped once (read_triangle, function, increment),
// and every frame of the batch is then written from each chunk by
// whichever worker is free (calculate and write_triangle for each pair),
// its text going to its place in the frame file. Memory stays within a
// fixed budget whatever the objects' size and the frame count: a ring of
// blocks, a ring of chunks and one buffer per worker.
//
// Frames are committed whole, in frame order: each is written under a
// hidden temporary name and renamed to its name once complete and every
// frame before it is, so the frames present are always frames 0 to j - 1.
// The frame bytes, the screen and the message do not depend on the number
// of workers, the batch or the chunks, and neither do the frames a failure
// leaves, but for one: how far the frames got when writing fails because
// the disk or a quota is full depends on how many frames were being
// written at once and on what else fills the disk. A failure that a
// one-worker run meets at the start of frame k (an object that can't be
// opened or has changed, a frame file that can't be created) leaves
// exactly frames 0 to k - 1; bad content leaves no frame; a failure in a
// pass (a read or write error) leaves complete frames 0 to j - 1 and
// nothing else.
//
// A frame file is named from the first six characters of the output name,
// the frame number with at least three digits and ".raw" (cube000.raw).
#ifndef TWEENOID_FRAME_LOOP_H_
#define TWEENOID_FRAME_LOOP_H_

namespace tweenoid {

// The most frames one pass serves: each holds its temporary open until it
// is renamed.
constexpr int kBatchMax = 128;
// Triangle pairs a chunk holds, and bytes of text a block holds.
constexpr int kChunkPairs = 2048;
constexpr int kBlockText = 1 << 16;

// How the work is shared; the program uses the defaults. Tests make chunks
// and blocks tiny so that small objects are split as large ones are.
struct FrameLoopOptions {
  int workers = 0;          // 0: the processors this process may run on
  int batch = kBatchMax;    // most frames served by one pass (1 to kBatchMax)
  int chunk = kChunkPairs;  // triangle pairs a chunk (from 1)
  int block = kBlockText;   // bytes of text a block (from 16)
};

// Runs the frames for the answers in the Morph state. Returns 0 after a
// normal run and 1 after a failure, whose message is already on standard
// error: an object file that can't be opened or read, holds bad content,
// is a pipe or changes during the run; a frame file that can't be created
// or written; a frame file name that names one of the object files, or of
// which that can't be told (found before anything is written); or memory
// too short for even one worker. At the end the counters of the Morph
// state hold what a run of one worker leaves there.
int processor();
int processor(const FrameLoopOptions& options);

// Builds the name of frame `frame` from `output` into `out`, which has room
// for kFrameNameMax + 1 bytes.
void build_frame_name(const char* output, int frame, char* out);

}  // namespace tweenoid

#endif  // TWEENOID_FRAME_LOOP_H_
