#include "geometry/morph_stages.h"

#include "geometry/linear_morph.h"
#include "geometry/triangle_file.h"
#include "morph_state.h"

namespace tweenoid {

namespace {

// A triangle's nine coordinates in reading order, from the per-axis
// arrays of the Morph state (indexed by vertex, 1 to 3) and back.
void gather(const float x[4], const float y[4], const float z[4], float c[9]) {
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

}  // namespace

void read_triangle(TextReader& obj1, TextReader& obj2) {
  MorphState& m = morph;
  float c1[9], c2[9];
  gather(m.x1, m.y1, m.z1, c1);
  gather(m.x2, m.y2, m.z2, c2);
  read_triangle_pair(obj1, obj2, c1, c2);
  scatter(c1, m.x1, m.y1, m.z1);
  scatter(c2, m.x2, m.y2, m.z2);
}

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
  for (int v = 1; v <= 3; ++v)
    m.x3[v] = morph_coordinate<Extended>(m.x1[v], m.x2[v], m.functx[v], m.incx[v], k);
  for (int v = 1; v <= 3; ++v)
    m.y3[v] = morph_coordinate<Extended>(m.y1[v], m.y2[v], m.functy[v], m.incy[v], k);
  for (int v = 1; v <= 3; ++v)
    m.z3[v] = morph_coordinate<Extended>(m.z1[v], m.z2[v], m.functz[v], m.incz[v], k);
}

void write_triangle(TextWriter& out) {
  const MorphState& m = morph;
  float c[9];
  gather(m.x3, m.y3, m.z3, c);
  out.wrote(format_triangle(c, out.room(kTriangleTextMax)));
}

}  // namespace tweenoid
