#include "mesh/shared_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/match_shapes.h"

namespace tweenoid {
namespace {

// Frame k of n of the morph from `a` to `b`, at four decimals as tweenoid
// writes frames.
std::vector<Triangle> between(const std::vector<Triangle>& a, const std::vector<Triangle>& b, int k,
                              int n) {
  std::vector<Triangle> out = a;
  for (size_t t = 0; t < a.size(); ++t) {
    for (int i = 0; i < 9; ++i) {
      const double v = a[t].c[i] + (double{b[t].c[i]} - a[t].c[i]) * k / n;
      out[t].c[i] = static_cast<float>(std::nearbyint(v * 10000) / 10000);
    }
  }
  return out;
}

double dot(const float* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Every corner of the mesh in frame f is the frame's own, exactly.
void expect_frame(const SharedMesh& mesh, size_t f, const std::vector<Triangle>& frame) {
  ASSERT_EQ(mesh.triangles(), frame.size());
  for (size_t c = 0; c < mesh.indices.size(); ++c) {
    const float* p = mesh.position(f, mesh.indices[c]);
    const float* want = &frame[c / 3].c[3 * (c % 3)];
    ASSERT_TRUE(p[0] == want[0] && p[1] == want[1] && p[2] == want[2])
        << "frame " << f << " corner " << c;
  }
}

// A cube's edges are creases: each of its points has a vertex per face
// around it, and every vertex the normal of its face. A sphere tessellated
// as finely has none: one vertex per point, its normal close to the
// radius. The frames come back exact.
TEST(SharedMeshTest, CubesAreSharpAndSpheresSmooth) {
  const double origin[3] = {0, 0, 0};
  const struct {
    const char* name;
    std::vector<Triangle> triangles;
    size_t points, vertices;
    bool radial;  // normals along the radius, else along a face's axis
  } cases[] = {
      // 6 g^2 + 2 points; the 12 g - 12 on the edges but not corners have
      // two vertices, the 8 corners three.
      {"cube", shapes::grid_cube(4), 98, 98 + 36 + 16, false},
      {"cube of one square a face", shapes::grid_cube(1), 8, 24, false},
      {"sphere", shapes::grid_sphere(8, 2, origin), 386, 386, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SharedMesh mesh = share_vertices(c.triangles);
    EXPECT_EQ(mesh.points, c.points);
    EXPECT_EQ(mesh.vertices(), c.vertices);
    EXPECT_EQ(mesh.frames(), 1u);
    expect_frame(mesh, 0, c.triangles);
    for (uint32_t v = 0; v < mesh.vertices(); ++v) {
      const float* n = &mesh.normals[0][3 * v];
      const float* p = mesh.position(0, v);
      const double length =
          std::sqrt(double{p[0]} * p[0] + double{p[1]} * p[1] + double{p[2]} * p[2]);
      const double radius[3] = {p[0] / length, p[1] / length, p[2] / length};
      EXPECT_NEAR(std::hypot(n[0], n[1], n[2]), 1, 1e-6);
      if (c.radial) {
        EXPECT_GT(dot(n, radius), 0.999) << "vertex " << v;
      } else {
        // One of the axes, outwards.
        EXPECT_EQ(std::fabs(n[0]) + std::fabs(n[1]) + std::fabs(n[2]), 1.0f) << "vertex " << v;
        EXPECT_GT(dot(n, radius), 0) << "vertex " << v;
      }
    }
  }
}

// A cube turning into a sphere: the vertices are those the cube needs, and
// in the sphere's frame the vertices of one point share its one normal.
TEST(SharedMeshTest, AMorphKeepsTheCreasesOfEachFrameOnly) {
  const double origin[3] = {0, 0, 0};
  const std::vector<Triangle> cube = shapes::grid_cube(8);
  const std::vector<Triangle> sphere = shapes::grid_sphere(8, 1, origin);
  std::vector<std::vector<Triangle>> frames;
  for (int k = 0; k <= 4; ++k) frames.push_back(between(cube, sphere, k, 4));
  std::vector<const std::vector<Triangle>*> views;
  for (const auto& f : frames) views.push_back(&f);
  const SharedMesh mesh = share_vertices(views, 3);
  EXPECT_EQ(mesh.points, 386u);
  EXPECT_EQ(mesh.vertices(), 386u + 84 + 16);
  EXPECT_EQ(mesh.unseen, 0u);
  for (size_t f = 0; f < frames.size(); ++f) expect_frame(mesh, f, frames[f]);
  const std::vector<float>& last = mesh.normals.back();
  for (uint32_t v = 0; v < mesh.vertices(); ++v) {
    for (uint32_t w = v + 1; w < mesh.vertices(); ++w) {
      if (mesh.point_of[v] != mesh.point_of[w]) continue;
      for (int i = 0; i < 3; ++i) EXPECT_EQ(last[3 * v + i], last[3 * w + i]) << v << " " << w;
    }
  }
  // The same mesh, bit for bit, from one thread.
  const SharedMesh alone = share_vertices(views, 1);
  EXPECT_EQ(alone.indices, mesh.indices);
  EXPECT_EQ(alone.point_of, mesh.point_of);
  EXPECT_EQ(alone.positions, mesh.positions);
  EXPECT_EQ(alone.normals, mesh.normals);
}

// Points are one point in every frame: corners that meet in frame 0 and
// part in frame 1 are two points; -0 and 0 are one; triangles that are one
// point in every frame go (and only those).
TEST(SharedMeshTest, APointIsOnePointInEveryFrame) {
  const float z = -0.0f;
  const std::vector<Triangle> f0 = {
      {{0, 0, 0, 1, 0, 0, 0, 1, 0}},
      {{1, 0, 0, 0, 0, z, 0, -1, 0}},  // shares two points with the first
      {{0, 0, 0, 0, 0, 0, 0, 0, 0}},   // a point, here and in frame 1
      {{5, 5, 5, 5, 5, 5, 5, 5, 5}},   // a point here, but not in frame 1
  };
  std::vector<Triangle> f1 = f0;
  f1[1].c[0] = 2;  // its corner at (1, 0, 0) moves away from the first's
  f1[3].c[0] = 6;
  const SharedMesh mesh = share_vertices({&f0, &f1}, 2);
  EXPECT_EQ(mesh.unseen, 1u);
  ASSERT_EQ(mesh.triangles(), 3u);
  // (0,0,0) (1,0,0) (0,1,0); (1,0,0)->(2,0,0), (0,-1,0); (5,5,5)->(6,5,5), (5,5,5) twice.
  EXPECT_EQ(mesh.points, 7u);
  expect_frame(mesh, 0, {f0[0], f0[1], f0[3]});
  expect_frame(mesh, 1, {f1[0], f1[1], f1[3]});
  EXPECT_EQ(mesh.point_of[mesh.indices[0]], mesh.point_of[mesh.indices[4]]);  // 0 and -0

  // An object alone keeps every triangle, points too.
  EXPECT_EQ(share_vertices(f0).triangles(), 4u);
}

// Normals follow the winding; two neighbours wound opposite ways meet at a
// crease; triangles without area in a frame get a unit normal still.
TEST(SharedMeshTest, WindingAndTrianglesWithoutArea) {
  const std::vector<Triangle> same_way = {{{0, 0, 0, 1, 0, 0, 0, 1, 0}},
                                          {{1, 0, 0, 1, 1, 0, 0, 1, 0}}};
  const std::vector<Triangle> opposite = {{{0, 0, 0, 1, 0, 0, 0, 1, 0}},
                                          {{1, 0, 0, 0, 1, 0, 1, 1, 0}}};
  const std::vector<Triangle> flat = {{{0, 0, 0, 1, 0, 0, 2, 0, 0}}, {{0, 0, 0, 1, 0, 0, 0, 1, 0}}};
  const struct {
    const char* name;
    const std::vector<Triangle>* triangles;
    size_t vertices;
  } cases[] = {{"wound the same way", &same_way, 4},
               {"wound opposite ways", &opposite, 6},
               {"a triangle without area", &flat, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SharedMesh mesh = share_vertices(*c.triangles);
    EXPECT_EQ(mesh.vertices(), c.vertices);
    for (size_t i = 0; i < mesh.indices.size(); ++i) {
      const float* n = &mesh.normals[0][3 * mesh.indices[i]];
      EXPECT_FLOAT_EQ(std::hypot(n[0], n[1], n[2]), 1.0f);
      if (c.triangles != &flat || i >= 3) {
        const double want = c.triangles == &opposite && i >= 3 ? -1 : 1;
        EXPECT_EQ(n[2], want) << "corner " << i;
      }
    }
  }
}

// Many triangles on one edge (fins, or a hostile file) take linear work.
TEST(SharedMeshTest, AFanOfManyTrianglesOnOneEdge) {
  std::vector<Triangle> fan;
  constexpr int kFins = 20000;
  for (int i = 0; i < kFins; ++i) {
    const float a = static_cast<float>(i) / kFins * 6.28f;
    fan.push_back({{0, 0, 0, 0, 0, 1, std::cos(a), std::sin(a), 0.5f}});
  }
  const SharedMesh mesh = share_vertices(fan);
  EXPECT_EQ(mesh.points, kFins + 2u);
  expect_frame(mesh, 0, fan);
}

}  // namespace
}  // namespace tweenoid
