// The linear morph's rules for one coordinate: how a coordinate c1 of the
// source (object 1) and c2 of the target (object 2) give the coordinate of
// frame k of N, lying k / N of the way from c1 to c2. The stages of the
// frame loop (geometry/morph_stages.h) apply them to a triangle pair.
//
// Each coordinate goes through a direction flag (1 when c1 <= c2, else 0)
// and a per-frame increment |c1 − c2| / N. Every arithmetic step is done in
// the 80-bit extended format; a value is rounded to single precision in four
// places only: the difference c1 − c2, its negation (exact), the increment,
// and the morphed coordinate. The product k × increment is exact in the
// extended format (at most 39 significant bits) and is never rounded.
// Frames 0 and N take no rule: they are bit-for-bit copies of the source
// and the target.
//
// Precondition for all three rules: every coordinate is finite and every
// difference c1 − c2 rounds to a finite float (its magnitude is below
// 2^128 − 2^103). The triangle reader refuses input that breaks this, so no
// frame ever holds an infinity or not-a-number.
#ifndef TWEENOID_GEOMETRY_LINEAR_MORPH_H_
#define TWEENOID_GEOMETRY_LINEAR_MORPH_H_

#include <cstdint>

#include "platform/extended.h"

namespace tweenoid {

// The rules, for any arithmetic E with the Extended interface; the stages
// use Extended, the tests compare implementations.

// The direction flag: 1 when the coordinate grows (or stays), 0 when it
// shrinks.
inline int16_t morph_flag(float c1, float c2) { return c1 > c2 ? 0 : 1; }

// The per-frame increment |c1 − c2| / num_frames, num_frames at least 1.
template <class E>
float morph_increment(float c1, float c2, int32_t num_frames) {
  const E kMinusOne = E::from_float(-1.0f);
  float d = (E::from_float(c1) - E::from_float(c2)).to_float();
  // Strictly below zero: a difference of −0 stays −0, so the increment of a
  // −0 → +0 pair is −0 and every in-between frame keeps the −0 source.
  if (E::from_float(d) < E()) d = (E::from_float(d) * kMinusOne).to_float();
  return (E::from_float(d) / E::from_int(num_frames)).to_float();
}

// The coordinate of frame `frame` (strictly between 0 and N): c1 ± frame ×
// inc by the flag, rounded once to single precision.
//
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
