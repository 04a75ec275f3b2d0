// The stages of the frame loop's per-triangle pipeline, over the Morph
// state of the calling thread: read a triangle pair into the source and
// target triangles, set the direction flags and the increments, calculate
// the triangle of the current frame, write it. Each stage is a thin loop
// over the triangle's coordinates; what a coordinate becomes is the triangle
// file's (geometry/triangle_file.h) and the linear morph's
// (geometry/linear_morph.h).
#ifndef TWEENOID_GEOMETRY_MORPH_STAGES_H_
#define TWEENOID_GEOMETRY_MORPH_STAGES_H_

#include <cstdint>

#include "geometry/triangle_file.h"
#include "platform/text_stream.h"

namespace tweenoid {

// Takes the next triangle of obj1 into the source triangle (x1, y1, z1) and
// then that of obj2 into the target triangle (x2, y2, z2), as
// read_triangle_pair() reads them: coordinates that get no number keep
// their values, a stream that has ended gives the origin, and bad content
// is recorded on its stream, which the caller checks after each call.
void read_triangle(TextReader& obj1, TextReader& obj2);

// Takes a pair read elsewhere into the source and target triangles: c1
// and c2 are the nine coordinates of each, in reading order, as
// read_triangle_pair() leaves them.
void read_triangle(const float c1[9], const float c2[9]);

// What the frames of a pass need of a triangle pair once read_triangle,
// function and increment are done: its triangles, flags and increments,
// kept while the pair's frames are written (the frame loop's workers
// share a pass).
struct MorphPair {
  int16_t functx[4], functy[4], functz[4];
  float x1[4], y1[4], z1[4];
  float x2[4], y2[4], z2[4];
  float incx[4], incy[4], incz[4];
};

// Copies the pair in the Morph state into *pair, and back.
void keep_pair(MorphPair* pair);
void take_pair(const MorphPair& pair);

// Sets functx, functy and functz from the source and target triangles.
void function();

// Sets incx, incy and incz from the source and target triangles and
// num_frames. A frame count of 0 runs frame 0 alone, which never reads the
// increments: they are set to 0 then, instead of dividing by zero.
void increment();

// Sets x3, y3 and z3 for cur_frame: the source for frame 0, the target for
// frame num_frames, otherwise c1 ± cur_frame × increment, never beyond the
// target.
void calculate();

// Appends the morphed triangle (x3, y3, z3) to `out` as four lines.
void write_triangle(TriangleText& out);

}  // namespace tweenoid

#endif  // TWEENOID_GEOMETRY_MORPH_STAGES_H_
