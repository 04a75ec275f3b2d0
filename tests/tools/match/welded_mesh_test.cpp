/*
 * Checks that welding numbers equal positions once, in the order they are first met, and that
 * unwelding restores the triangles.
 */
#include "match/welded_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/match_shapes.h"

namespace tweenoid {
namespace {

// Needs exactly nine values: std::copy would write past t.c with more, and fewer would leave
// coordinates unset.
Triangle triangle(std::initializer_list<float> c) {
  Triangle t;
  std::copy(c.begin(), c.end(), t.c);
  return t;
}

TEST(WeldedMeshTest, EqualPositionsAreOnePointInFirstUseOrder) {
  const std::vector<Triangle> triangles = {
      triangle({-0.0f, 0, -0.0f, 1, 0, 0, 0, 1, 0}),
      triangle({1, 0, 0, 1, 1, 0, 0, 1, 0}),
      // +0 is the point -0; a point a float's last bit away is another.
      triangle({0, 0, 0, 1, 1, 0, 0, 1, 0x1.000002p0f}),
  };
  const WeldedMesh mesh = weld(triangles);
  ASSERT_EQ(mesh.points.size(), 5u);
  EXPECT_EQ(mesh.corners, (std::vector<uint32_t>{0, 1, 2, 1, 3, 2, 0, 3, 4}));
  // One point, one set of bits, whichever zero came first.
  EXPECT_FALSE(std::signbit(mesh.points[0].x));
  EXPECT_FALSE(std::signbit(mesh.points[0].z));
}

TEST(WeldedMeshTest, ClosedCubeHasEveryGridPointOnce) {
  for (int grid : {1, 3, 8}) {
    const WeldedMesh mesh = weld(shapes::grid_cube(grid));
    // A closed grid has 6n² squares and 12n² edges, so Euler's formula gives 6n² + 2 points: 8 for
    // n = 1.
    EXPECT_EQ(mesh.points.size(), static_cast<size_t>(6 * grid * grid + 2)) << grid;
  }
}

TEST(WeldedMeshTest, UnweldWithTheSamePointsGivesTheTrianglesBack) {
  const std::vector<Triangle> cube = shapes::grid_cube(3);
  const WeldedMesh mesh = weld(cube);
  const std::vector<Triangle> back = unweld(mesh, mesh.points);
  ASSERT_EQ(back.size(), cube.size());
  // Comparing bytes works only while the cube has no -0 coordinate, since weld turns it into +0.
  EXPECT_EQ(std::memcmp(back.data(), cube.data(), cube.size() * sizeof(Triangle)), 0);
}

}  // namespace
}  // namespace tweenoid
