// The frame loop's writing: a chunk's pairs read, flagged and stepped
// once (read_triangle, function, increment), then every frame of the pass
// written from them (calculate, write_triangle) by whichever worker is
// free, each frame's text of the chunk going to its place in the frame
// file once the lengths of the chunks before it are known: at once when
// every field is seven characters wide, else as the texts are made.
#ifndef TWEENOID_FRAME_LOOP_WRITING_H_
#define TWEENOID_FRAME_LOOP_WRITING_H_

#include "frame_loop/pipeline.h"

namespace tweenoid {
namespace pipeline {

// Places chunk texts of frame `frame` in its file, in chunk order, as far
// as their lengths are known. With `mu` held.
void place(Run& run, Pass& p, int frame);

// Flags and increments of chunk `c`'s pairs, in hand; and the checks the
// pairing leaves to here: whether every field of every frame is narrow,
// and the morph's limit.
void prepare(Run& run, Pass& p, Chunk& c);

// Frame `frame`'s text of chunk `c`, made in `buffer` (room for a chunk's
// text) and written to its place in the frame file.
void format(Run& run, Pass& p, Chunk& c, int frame, char* buffer);

}  // namespace pipeline
}  // namespace tweenoid

#endif  // TWEENOID_FRAME_LOOP_WRITING_H_
