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

// The text of chunk `c` in frames `frame` to `frame` + `frames` - 1, made
// in `buffers` (the first with room for any chunk's text, the others for
// a narrow chunk's; more than one frame only for a narrow chunk) and
// written to its place in each frame file.
void format(Run& run, Pass& p, Chunk& c, int frame, int frames, char* const* buffers);

}  // namespace pipeline
}  // namespace tweenoid

#endif  // TWEENOID_FRAME_LOOP_WRITING_H_
