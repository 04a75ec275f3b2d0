/*
 * Carries one triangle pair at a time through the `morph` state: read_triangle fills the source
 * and target, function and increment derive what the in-between frames need, calculate makes the
 * triangle of cur_frame and write_triangle passes it to the output text. keep_pair and take_pair
 * save and restore a finished pair, so its frames can be made without reading it again. The
 * increments and in-between coordinates are computed nine at a time, which depends on how
 * MorphState lays out its arrays.
 */
#include "geometry/morph_stages.h"

#include <cstddef>
#include <cstring>

#include "geometry/linear_morph.h"
#include "geometry/triangle_file.h"
#include "morph_state.h"

namespace tweenoid {

namespace {

// A triangle's nine coordinates in reading order, from the per-axis
// arrays of the Morph state (indexed by vertex, 1 to 3) and back.
void gather(const float x[4], const float y[4], const float z[4], float c[9]) {
  // Vertices run from 1 in the state and from 0 here: y[2] goes to c[4].
  for (int v = 0; v < 3; ++v) {
    c[3 * v] = x[v + 1];
    c[3 * v + 1] = y[v + 1];
    c[3 * v + 2] = z[v + 1];
  }
}

void scatter(const float c[9], float x[4], float y[4], float z[4]) {
  for (int v = 0; v < 3; ++v) {
    x[v + 1] = c[3 * v];
    y[v + 1] = c[3 * v + 1];
    z[v + 1] = c[3 * v + 2];
  }
}

// The Morph state's per-axis arrays of a triangle lie one after the other
// (x, y, z), which is how the steps of platform/extended.h take them: a
// block of kAxisBlock values from where the x array begins.
constexpr size_t kSource = offsetof(MorphState, x1), kTarget = offsetof(MorphState, x2),
                 kMorphed = offsetof(MorphState, x3), kIncrements = offsetof(MorphState, incx);
// Each axis takes 16 bytes, four floats with slot 0 ahead of the vertices, so vertex 2 of z1 is
// float 8 + 2 = 10 counted from x1. Reordering or resizing these fields would send the
// nine-at-once steps to wrong values.
static_assert(offsetof(MorphState, y1) == kSource + 16 && offsetof(MorphState, z1) == kSource + 32);
static_assert(offsetof(MorphState, y2) == kTarget + 16 && offsetof(MorphState, z2) == kTarget + 32);
static_assert(offsetof(MorphState, y3) == kMorphed + 16 &&
              offsetof(MorphState, z3) == kMorphed + 32);
static_assert(offsetof(MorphState, incy) == kIncrements + 16 &&
              offsetof(MorphState, incz) == kIncrements + 32);
// Flags are two bytes wide, so the same four slots an axis take 8 bytes.
static_assert(offsetof(MorphState, functy) == offsetof(MorphState, functx) + 8 &&
              offsetof(MorphState, functz) == offsetof(MorphState, functx) + 16);

// `at` is a byte offset, not a count of floats, and has to be that of an x array.
float* axes_of(MorphState& m, size_t at) {
  return reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(&m) + at);
}
const int16_t* flags_of(const MorphState& m) {
  return reinterpret_cast<const int16_t*>(reinterpret_cast<const unsigned char*>(&m) +
                                          offsetof(MorphState, functx));
}

}  // namespace

void read_triangle(TextReader& obj1, TextReader& obj2) {
  MorphState& m = morph;
  float c1[9], c2[9];
  // The old coordinates go in first because the reader leaves those without a number unchanged;
  // otherwise scatter would copy uninitialised values back.
  gather(m.x1, m.y1, m.z1, c1);
  gather(m.x2, m.y2, m.z2, c2);
  read_triangle_pair(obj1, obj2, c1, c2);
  scatter(c1, m.x1, m.y1, m.z1);
  scatter(c2, m.x2, m.y2, m.z2);
}

// Flags and increments still belong to the previous pair until function() and increment() run.
void read_triangle(const float c1[9], const float c2[9]) {
  MorphState& m = morph;
  scatter(c1, m.x1, m.y1, m.z1);
  scatter(c2, m.x2, m.y2, m.z2);
}

// Call after increment(), or stale flags and increments are kept. Slot 0 is copied too, and the
// sizes come from MorphState, so MorphPair's arrays must match them.
void keep_pair(MorphPair* pair) {
  const MorphState& m = morph;
  std::memcpy(pair->functx, m.functx, sizeof m.functx);
  std::memcpy(pair->functy, m.functy, sizeof m.functy);
  std::memcpy(pair->functz, m.functz, sizeof m.functz);
  std::memcpy(pair->x1, m.x1, sizeof m.x1);
  std::memcpy(pair->y1, m.y1, sizeof m.y1);
  std::memcpy(pair->z1, m.z1, sizeof m.z1);
  std::memcpy(pair->x2, m.x2, sizeof m.x2);
  std::memcpy(pair->y2, m.y2, sizeof m.y2);
  std::memcpy(pair->z2, m.z2, sizeof m.z2);
  std::memcpy(pair->incx, m.incx, sizeof m.incx);
  std::memcpy(pair->incy, m.incy, sizeof m.incy);
  std::memcpy(pair->incz, m.incz, sizeof m.incz);
}

// num_frames is not part of the pair: it must still be the value the increments were divided by.
// The morphed triangle is not restored either, so calculate() has to follow.
void take_pair(const MorphPair& pair) {
  MorphState& m = morph;
  std::memcpy(m.functx, pair.functx, sizeof m.functx);
  std::memcpy(m.functy, pair.functy, sizeof m.functy);
  std::memcpy(m.functz, pair.functz, sizeof m.functz);
  std::memcpy(m.x1, pair.x1, sizeof m.x1);
  std::memcpy(m.y1, pair.y1, sizeof m.y1);
  std::memcpy(m.z1, pair.z1, sizeof m.z1);
  std::memcpy(m.x2, pair.x2, sizeof m.x2);
  std::memcpy(m.y2, pair.y2, sizeof m.y2);
  std::memcpy(m.z2, pair.z2, sizeof m.z2);
  std::memcpy(m.incx, pair.incx, sizeof m.incx);
  std::memcpy(m.incy, pair.incy, sizeof m.incy);
  std::memcpy(m.incz, pair.incz, sizeof m.incz);
}

// Equal coordinates get 1, and −0 counts as equal to +0.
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
  // All nine at once, as morph_increment gives each.
  extended_increments(
      {axes_of(m, kSource), axes_of(m, kTarget), nullptr, nullptr, axes_of(m, kIncrements)},
      m.num_frames);
}

// Leaves the source, target, flags and increments as they were, so one pair can serve any number
// of frames in any order.
void calculate() {
  MorphState& m = morph;
  const int32_t k = m.cur_frame;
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
  // All nine at once, as morph_coordinate gives each.
  extended_steps_held({axes_of(m, kSource), axes_of(m, kTarget), axes_of(m, kIncrements),
                       flags_of(m), axes_of(m, kMorphed)},
                      k);
}

// The coordinates go straight into the place next() returns, and add() is called only once all
// nine are there.
void write_triangle(TriangleText& out) {
  const MorphState& m = morph;
  gather(m.x3, m.y3, m.z3, out.next());
  out.add();
}

}  // namespace tweenoid
