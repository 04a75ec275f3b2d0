// The linear morph: turns the current triangle pair of the Morph state into
// the triangle of frame cur_frame, lying cur_frame / num_frames of the way
// from the source (object 1) to the target (object 2).
//
// Each coordinate goes through a direction flag (1 when c1 <= c2, else 0)
// and a per-frame increment |c1 − c2| / N. Every arithmetic step is done in
// the 80-bit extended format; a value is rounded to single precision in four
// places only: the difference c1 − c2, its negation (exact), the increment,
// and the morphed coordinate. The product k × increment is exact in the
// extended format (at most 39 significant bits) and is never rounded.
// Frame 0 is a bit-for-bit copy of the source, frame N of the target.
//
// Precondition for all three stages: every coordinate is finite and every
// difference c1 − c2 rounds to a finite float (its magnitude is below
// 2^128 − 2^103). The triangle reader refuses input that breaks this, so no
// frame ever holds an infinity or not-a-number.
#ifndef TWEENOID_GEOMETRY_LINEAR_MORPH_H_
#define TWEENOID_GEOMETRY_LINEAR_MORPH_H_

#include <cstdint>

#include "platform/extended.h"

namespace tweenoid {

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

// The per-coordinate rules, for any arithmetic E with the Extended
// interface; the stages use Extended, the tests compare implementations.

inline int16_t morph_flag(float c1, float c2) { return c1 > c2 ? 0 : 1; }

template <class E>
float morph_increment(float c1, float c2, int32_t num_frames) {
  const E kMinusOne = E::from_float(-1.0f);
  float d = (E::from_float(c1) - E::from_float(c2)).to_float();
  // Strictly below zero: a difference of −0 stays −0, so the increment of a
  // −0 → +0 pair is −0 and every in-between frame keeps the −0 source.
  if (E::from_float(d) < E()) d = (E::from_float(d) * kMinusOne).to_float();
  return (E::from_float(d) / E::from_int(num_frames)).to_float();
}

// An increment below the smallest normal float keeps only a few bits, and
// rounding it up can carry k × increment past the target (a source of 13 ×
// 2^−149 over 8 frames to 0 would give −2^−149 at frame 7). The result is
// held to the target there, so that every in-between coordinate lies
// between c1 and c2; with a normal increment the product always stays short
// of the difference and the clamp never acts.
template <class E>
float morph_coordinate(float c1, float c2, int16_t flag, float inc, int32_t frame) {
  const E p = E::from_int(frame) * E::from_float(inc);
  const E c = E::from_float(c1);
  const float r = (flag ? c + p : c - p).to_float();
  return (flag ? r > c2 : r < c2) ? c2 : r;
}

}  // namespace tweenoid

#endif  // TWEENOID_GEOMETRY_LINEAR_MORPH_H_
