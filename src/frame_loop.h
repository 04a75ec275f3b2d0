// The frame loop: writes one frame file for every frame number from 0 to
// num_frames, reading both object files afresh for each frame and running
// the per-triangle pipeline (read, morph, write) once per triangle pair
// until both object files are exhausted, while rows 9 and 10 of the console
// follow the work; then writes the summary on rows 11 and 12.
//
// A frame file is named from the first six characters of the output name,
// the frame number with at least three digits and ".raw" (cube000.raw).
#ifndef TWEENOID_FRAME_LOOP_H_
#define TWEENOID_FRAME_LOOP_H_

namespace tweenoid {

// Runs the frames for the answers in the Morph state. Returns 0 after a
// normal run and 1 after a failure, whose message is already on standard
// error: an object file that can't be opened or read or holds bad content,
// a frame file that can't be created or written, or a frame file name that
// names one of the object files (found before anything is written). A frame
// file that stopped part way is removed; the complete ones before it stay.
int processor();

// Builds the name of frame `frame` from `output` into `out`, which has room
// for kFrameNameMax + 1 bytes.
void build_frame_name(const char* output, int frame, char* out);

}  // namespace tweenoid

#endif  // TWEENOID_FRAME_LOOP_H_
