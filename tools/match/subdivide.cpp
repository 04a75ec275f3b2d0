#include "match/subdivide.h"

namespace tweenoid {

namespace {

// The float nearest the midpoint: the double sum of two floats is exact
// (or rounds alike for either order), so the midpoint is symmetric.
float middle(float a, float b) { return static_cast<float>((double{a} + double{b}) * 0.5); }

void cut(const Triangle& t, int levels, std::vector<Triangle>* out) {
  if (levels == 0) {
    out->push_back(t);
    return;
  }
  const float* a = t.c;
  const float* b = t.c + 3;
  const float* c = t.c + 6;
  float ab[3], bc[3], ca[3];
  for (int i = 0; i < 3; ++i) {
    ab[i] = middle(a[i], b[i]);
    bc[i] = middle(b[i], c[i]);
    ca[i] = middle(c[i], a[i]);
  }
  const float* parts[4][3] = {{a, ab, ca}, {ab, b, bc}, {ca, bc, c}, {ab, bc, ca}};
  for (const auto& part : parts) {
    Triangle child;
    for (int v = 0; v < 3; ++v) {
      for (int i = 0; i < 3; ++i) child.c[3 * v + i] = part[v][i];
    }
    cut(child, levels - 1, out);
  }
}

}  // namespace

std::vector<Triangle> subdivide(const std::vector<Triangle>& triangles, int levels) {
  std::vector<Triangle> out;
  out.reserve(triangles.size() << (2 * levels));
  for (const Triangle& t : triangles) cut(t, levels, &out);
  return out;
}

}  // namespace tweenoid
