/*
 * Checks closest_point_on_triangle against answers worked out by hand, first around a triangle
 * with area, where the squared distance is checked too, then on triangles that shrink to a point
 * or a line.
 */
#include "match/closest_point.h"

#include <gtest/gtest.h>

namespace tweenoid {
namespace {

TEST(ClosestPointTest, EveryRegionOfTheTriangle) {
  // The right triangle (0,0,0) (2,0,0) (0,2,0) and points above each of
  // its seven regions.
  const double a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, c[3] = {0, 2, 0};
  const struct {
    const char* region;
    double p[3];
    double expected[3];
  } cases[] = {
      {"inside", {0.5, 0.5, 3}, {0.5, 0.5, 0}}, {"corner a", {-1, -1, 1}, {0, 0, 0}},
      {"corner b", {3, -1, 0}, {2, 0, 0}},      {"corner c", {-1, 3, -2}, {0, 2, 0}},
      {"edge ab", {1, -5, 1}, {1, 0, 0}},       {"edge ca", {-4, 1.5, 0}, {0, 1.5, 0}},
      {"edge bc", {2, 2, 1}, {1, 1, 0}},        {"on the triangle", {0.25, 1, 0}, {0.25, 1, 0}},
  };
  for (const auto& k : cases) {
    double out[3];
    const double d2 = closest_point_on_triangle(k.p, a, b, c, out);
    // Summed from the expected point, not from out, so that it checks the returned value on its
    // own. For "edge bc" the point (2, 2, 1) goes to (1, 1, 0), and the sum is 1 + 1 + 1 = 3.
    double expected_d2 = 0;
    for (int i = 0; i < 3; ++i) {
      EXPECT_DOUBLE_EQ(out[i], k.expected[i]) << k.region << " axis " << i;
      expected_d2 += (k.p[i] - k.expected[i]) * (k.p[i] - k.expected[i]);
    }
    EXPECT_DOUBLE_EQ(d2, expected_d2) << k.region;
  }
}

// Such triangles have no normal to project along, so the answer has to come from their edges. With
// corners at x = 0, 1 and 4, the point (5, 1, 0) must go to the far end at 4, not stop at the
// middle corner.
TEST(ClosestPointTest, TrianglesWithoutAreaAreTheirEdges) {
  const struct {
    const char* shape;
    double a[3], b[3], c[3];
    double p[3];
    double expected[3];
  } cases[] = {
      {"a point", {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, {1, 1, 1}},
      {"two corners at one point", {0, 0, 0}, {0, 0, 0}, {4, 0, 0}, {1, 3, 0}, {1, 0, 0}},
      {"three corners on a line", {0, 0, 0}, {1, 0, 0}, {4, 0, 0}, {5, 1, 0}, {4, 0, 0}},
      {"on a line, middle corner last", {0, 0, 0}, {4, 0, 0}, {1, 0, 0}, {2, -2, 7}, {2, 0, 0}},
  };
  for (const auto& k : cases) {
    double out[3];
    closest_point_on_triangle(k.p, k.a, k.b, k.c, out);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(out[i], k.expected[i]) << k.shape << " axis " << i;
  }
}

}  // namespace
}  // namespace tweenoid
