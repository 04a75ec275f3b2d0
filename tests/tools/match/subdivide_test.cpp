#include "match/subdivide.h"

#include <gtest/gtest.h>

#include "match/welded_mesh.h"
#include "support/match_shapes.h"

namespace tweenoid {
namespace {

// Twice the area vector of a triangle.
void normal(const Triangle& t, double n[3]) {
  const double u[3] = {double{t.c[3]} - t.c[0], double{t.c[4]} - t.c[1], double{t.c[5]} - t.c[2]};
  const double v[3] = {double{t.c[6]} - t.c[0], double{t.c[7]} - t.c[1], double{t.c[8]} - t.c[2]};
  n[0] = u[1] * v[2] - u[2] * v[1];
  n[1] = u[2] * v[0] - u[0] * v[2];
  n[2] = u[0] * v[1] - u[1] * v[0];
}

TEST(SubdivideTest, FourToTheLevelTrianglesInPlaceAndWindingKept) {
  const std::vector<Triangle> cube = shapes::grid_cube(1);
  for (int levels = 0; levels <= 3; ++levels) {
    const std::vector<Triangle> cut = subdivide(cube, levels);
    const size_t per = size_t{1} << (2 * levels);
    ASSERT_EQ(cut.size(), cube.size() * per) << levels;
    for (size_t i = 0; i < cut.size(); ++i) {
      double parent[3], child[3];
      normal(cube[i / per], parent);
      normal(cut[i], child);
      // The same direction, a 4^levels-th of the area.
      for (int k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(child[k] * per, parent[k]) << "level " << levels << " triangle " << i;
    }
  }
}

TEST(SubdivideTest, NeighboursStayJoined) {
  // A closed surface of V points, E edges and F faces cut once gains a
  // point per edge: V + E points, where E = 3F / 2.
  const std::vector<Triangle> cube = shapes::grid_cube(2);
  const size_t points = weld(cube).points.size();
  const size_t edges = 3 * cube.size() / 2;
  EXPECT_EQ(weld(subdivide(cube, 1)).points.size(), points + edges);
}

}  // namespace
}  // namespace tweenoid
