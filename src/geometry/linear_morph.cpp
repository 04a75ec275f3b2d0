/*
 * Applies the linear morph's rules to the nine coordinate pairs in the shared `morph` state, axis
 * by axis. function() and increment() derive flags and increments from the source and target
 * triangles; calculate() combines them with cur_frame, so both must have run on the current pair
 * before an in-between frame is made. A coordinate going from 1 to 3 over 4 frames gets flag 1 and
 * increment 0.5, hence 1.5 at frame 1.
 */
#include "geometry/linear_morph.h"

#include "morph_state.h"

namespace tweenoid {

void function() {
  MorphState& m = morph;
  for (int v = 1; v <= 3; ++v) m.functx[v] = morph_flag(m.x1[v], m.x2[v]);
  for (int v = 1; v <= 3; ++v) m.functy[v] = morph_flag(m.y1[v], m.y2[v]);
  for (int v = 1; v <= 3; ++v) m.functz[v] = morph_flag(m.z1[v], m.z2[v]);
}

void increment() {
  MorphState& m = morph;
  if (m.num_frames == 0) {
    for (int v = 1; v <= 3; ++v) m.incx[v] = m.incy[v] = m.incz[v] = 0.0f;
    return;
  }
  const int32_t n = m.num_frames;
  for (int v = 1; v <= 3; ++v) m.incx[v] = morph_increment<Extended>(m.x1[v], m.x2[v], n);
  for (int v = 1; v <= 3; ++v) m.incy[v] = morph_increment<Extended>(m.y1[v], m.y2[v], n);
  for (int v = 1; v <= 3; ++v) m.incz[v] = morph_increment<Extended>(m.z1[v], m.z2[v], n);
}

void calculate() {
  MorphState& m = morph;
  const int32_t k = m.cur_frame;
  // With num_frames 0, frame 0 meets both tests and the source wins, so the zeroed increments are
  // not read.
  if (k == 0 || k == m.num_frames) {
    // Bit-for-bit copies, no arithmetic: frame 0 is the source, frame N the
    // target, whatever the increments' rounding.
    const bool first = k == 0;
    for (int v = 1; v <= 3; ++v) {
      m.x3[v] = first ? m.x1[v] : m.x2[v];
      m.y3[v] = first ? m.y1[v] : m.y2[v];
      m.z3[v] = first ? m.z1[v] : m.z2[v];
    }
    return;
  }
  for (int v = 1; v <= 3; ++v) m.x3[v] = morph_coordinate<Extended>(m.x1[v], m.x2[v], m.functx[v], m.incx[v], k);
  for (int v = 1; v <= 3; ++v) m.y3[v] = morph_coordinate<Extended>(m.y1[v], m.y2[v], m.functy[v], m.incy[v], k);
  for (int v = 1; v <= 3; ++v) m.z3[v] = morph_coordinate<Extended>(m.z1[v], m.z2[v], m.functz[v], m.incz[v], k);
}

}  // namespace tweenoid
