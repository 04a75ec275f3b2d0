#include "convert/normalize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace tweenoid {
namespace {

struct Box {
  float lo[3], hi[3];
};

Box bounds(const std::vector<Triangle>& tris) {
  Box b;
  for (int a = 0; a < 3; ++a) b.lo[a] = b.hi[a] = tris[0].c[a];
  for (const Triangle& t : tris) {
    for (int i = 0; i < 9; ++i) {
      b.lo[i % 3] = std::min(b.lo[i % 3], t.c[i]);
      b.hi[i % 3] = std::max(b.hi[i % 3], t.c[i]);
    }
  }
  return b;
}

TEST(NormalizeTest, LargestExtentSpansMinusOneToOneAndProportionsStay) {
  // Extents 4, 1 and 2 away from the origin.
  std::vector<Triangle> tris = {{{3, -1, 10, 7, 0, 11, 5, -0.5f, 12}}};
  normalize_to_unit_cube(&tris);
  const float want[9] = {-1, -0.25f, -0.5f, 1, 0.25f, 0, 0, 0, 0.5f};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(tris[0].c[i], want[i]) << i;
}

TEST(NormalizeTest, EndsAreExactForAwkwardValues) {
  // Bounds whose centre and extent are no short binary fractions, at
  // magnitudes from tiny to huge: the largest axis must still end at exactly
  // -1 and 1, and every axis lie symmetric about the origin.
  std::mt19937 rng(7);
  for (const float magnitude : {1e-30f, 0.1f, 3.7f, 12345.6f, 1e30f}) {
    std::uniform_real_distribution<float> coord(-magnitude, 3 * magnitude);
    std::vector<Triangle> tris(50);
    for (Triangle& t : tris) {
      for (float& c : t.c) c = coord(rng);
    }
    normalize_to_unit_cube(&tris);
    const Box b = bounds(tris);
    int largest = 0;
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(b.lo[a], -b.hi[a]) << magnitude << " axis " << a;
      EXPECT_LE(b.hi[a], 1.0f);
      if (b.hi[a] > b.hi[largest]) largest = a;
    }
    EXPECT_EQ(b.lo[largest], -1.0f) << magnitude;
    EXPECT_EQ(b.hi[largest], 1.0f) << magnitude;
  }
}

TEST(NormalizeTest, PointGoesToTheOriginAndNothingStaysNothing) {
  std::vector<Triangle> tris = {{{5, 6, 7, 5, 6, 7, 5, 6, 7}}, {{5, 6, 7, 5, 6, 7, 5, 6, 7}}};
  normalize_to_unit_cube(&tris);
  for (const Triangle& t : tris) {
    for (float c : t.c) EXPECT_EQ(c, 0.0f);
  }
  std::vector<Triangle> none;
  normalize_to_unit_cube(&none);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace tweenoid
