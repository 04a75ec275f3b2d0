// The Morph state: everything the stages of a run share. The four answers,
// the frame and triangle counters, and exactly one triangle pair with its
// direction flags, per-frame increments and morphed triangle. The stages
// read and write these fields directly; only open streams are passed from
// one stage to another. Nothing here grows with the objects or the frame
// count.
//
// Triangles are held one array per axis, indexed by vertex number 1 to 3;
// element 0 is never used. Source (x1, y1, z1) is object 1, target
// (x2, y2, z2) object 2, and (x3, y3, z3) the current frame's triangle.
#ifndef TWEENOID_MORPH_STATE_H_
#define TWEENOID_MORPH_STATE_H_

#include <cstdint>

#include "platform/compiler.h"
#include "text/frame_names.h"

namespace tweenoid {

// Longest name accepted for an object file or the output: today's paths are
// long, so the answers are held far wider than the classic 12 characters.
constexpr int kNameMax = 4095;

struct MorphState {
  char obj_1[kNameMax + 1];        // first object file name, as typed
  char obj_2[kNameMax + 1];        // second object file name, as typed
  char output[kNameMax + 1];       // output name, as typed
  char newout[kFrameNameMax + 1];  // name of the current frame file

  // Triangle counters are 32-bit and the summary total 64-bit, so objects of
  // more than 32767 triangles count right; the frame counter is 32-bit so a
  // frame count of 32767 still ends the loop.
  int32_t num_triang;  // triangle pairs completed in the current frame
  int32_t tot_triang;  // triangle pairs of the frame last completed
  int16_t num_frames;  // the frame count N; frames 0 to N are written
  int32_t cur_frame;   // the frame being written, 0 to N
  int64_t triang;      // triangle total shown in the summary

  int16_t functx[4], functy[4], functz[4];  // direction flags: 1 grows, 0 shrinks
  float x1[4], y1[4], z1[4];                // source triangle
  float x2[4], y2[4], z2[4];                // target triangle
  float x3[4], y3[4], z3[4];                // morphed triangle
  float incx[4], incy[4], incz[4];          // per-frame step magnitudes
};

// The Morph state of this thread. The program's run and each of the frame
// loop's workers have their own, so that the stages keep their shape on
// every thread. It is zero when a thread starts: numbers, coordinates,
// flags and increments 0, names empty.
extern TWEENOID_THREAD_LOCAL MorphState morph;

}  // namespace tweenoid

#endif  // TWEENOID_MORPH_STATE_H_
