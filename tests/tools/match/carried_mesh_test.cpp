#include "match/carried_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "match/layered_match.h"
#include "match/target_surface.h"
#include "match/welded_mesh.h"
#include "match_surface_distance.h"
#include "support/status_assertions.h"
#include "support/match_shapes.h"

namespace tweenoid {
namespace {

using testing_distance::one_sided_distance;

const double kOrigin[3] = {0, 0, 0};

// What carried_mesh.h promises for kept images of objects of size 1, with
// a little for the float coordinates.
constexpr double kBound = 0.0107;

std::unique_ptr<TargetSurface> surface(const std::vector<Triangle>& triangles) {
  std::unique_ptr<TargetSurface> s;
  EXPECT_TRUE(is_ok(TargetSurface::build(triangles, "target", &s)));
  return s;
}

bool has_area(const Triangle& t) {
  const double u[3] = {double{t.c[3]} - t.c[0], double{t.c[4]} - t.c[1], double{t.c[5]} - t.c[2]};
  const double v[3] = {double{t.c[6]} - t.c[0], double{t.c[7]} - t.c[1], double{t.c[8]} - t.c[2]};
  return u[1] * v[2] != u[2] * v[1] || u[2] * v[0] != u[0] * v[2] || u[0] * v[1] != u[1] * v[0];
}

// The plane z = 0.3 from x = -1 to -0.2 and from 0.2 to 1 (y from -1 to
// 1): two strips with a gap between them.
std::vector<Triangle> two_strips() {
  std::vector<Triangle> out;
  for (const double from : {-1.0, 0.2}) {
    const std::vector<Triangle> strip = shapes::grid_surface(8, 20, [from](int i, int j, float* p) {
      p[0] = static_cast<float>(from + 0.8 * i / 8);
      p[1] = static_cast<float>(-1 + 2.0 * j / 20);
      p[2] = 0.3f;
    });
    out.insert(out.end(), strip.begin(), strip.end());
  }
  return out;
}

struct CarryCase {
  const char* name;
  std::vector<Triangle> source, target;
  MatchMethod method;
  bool cut;        // whether triangles are cut
  bool collapses;  // whether some collapse
};

std::vector<CarryCase> carry_cases() {
  auto flat = [](double x, double y) { return 0 * x * y; };
  // Triangles as real files have them: one without area along a line, one
  // with two corners at one point, a point, a speck and a long sliver.
  std::vector<Triangle> odd = shapes::grid_cube(2);
  const float bad[][9] = {{0, 0, 0.2f, 0.5f, 0, 0.2f, 1, 0, 0.2f},
                          {0.1f, 0.1f, 0, 0.1f, 0.1f, 0, 0.3f, 0.2f, 0},
                          {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
                          {0, 0, 0.9f, 1e-7f, 0, 0.9f, 0, 1e-7f, 0.9f},
                          {-1, 0, 0, 1, 0, 0, 0, 1e-4f, 0}};
  for (const auto& c : bad) {
    Triangle t;
    std::memcpy(t.c, c, sizeof t.c);
    odd.push_back(t);
  }
  return {
      // Its 12 triangles' chords would cut deep into the ball.
      {"a cube of 12 triangles onto a ball", shapes::grid_cube(1), shapes::uv_sphere(48, 96),
       MatchMethod::kRadial, true, false},
      // The points above the gap go to the strips' near edges: the
      // triangles between them would span the gap.
      {"a plane onto two strips", shapes::grid_plane(16, 1, flat), two_strips(),
       MatchMethod::kNearest, true, true},
      {"odd triangles onto a ball", odd, shapes::uv_sphere(24, 48), MatchMethod::kRadial, true,
       true},
  };
}

// Every kept image lies on the other surface, every collapsed one has no
// area, the own triangles lie on the source, and the points the carried
// triangles share are shared on the other side too.
TEST(CarriedMeshTest, ImagesLieOnTheOtherSurfaceOrCollapse) {
  for (const CarryCase& c : carry_cases()) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<TargetSurface> target = surface(c.target);
    ASSERT_TRUE(target);
    CarrySummary summary;
    const CarriedMesh m = carry_mesh(c.source, PointCarrier(*target, c.method, kOrigin), *target,
                                     CarryTolerances::for_sizes(1, 1, 1u << 20), 3, &summary);
    ASSERT_EQ(m.own.size(), m.carried.size());
    ASSERT_EQ(m.collapsed.size(), m.own.size());
    EXPECT_EQ(summary.triangles, m.own.size());
    EXPECT_EQ(m.own.size() > c.source.size(), c.cut);
    EXPECT_EQ(summary.collapsed > 0, c.collapses);
    std::vector<Triangle> kept;
    for (size_t t = 0; t < m.own.size(); ++t) {
      if (m.collapsed[t]) {
        EXPECT_FALSE(has_area(m.carried[t])) << "collapsed triangle " << t;
      } else {
        kept.push_back(m.carried[t]);
      }
    }
    // Collapsed ones lie on the surface too: at its points, or along the
    // images of their edges.
    EXPECT_LE(one_sided_distance(m.carried, c.target, 0.01), kBound);
    EXPECT_LE(one_sided_distance(m.own, c.source, 0.01), 1e-6);
    EXPECT_LE(one_sided_distance(c.source, m.own, 0.01), 1e-6);
    // One point of the cut source, one image, wherever a kept triangle has it.
    const WeldedMesh own = weld(m.own);
    std::vector<const float*> image(own.points.size(), nullptr);
    size_t torn = 0;
    for (size_t i = 0; i < own.corners.size(); ++i) {
      if (m.collapsed[i / 3]) continue;
      const float* at = &m.carried[i / 3].c[3 * (i % 3)];
      const float*& seen = image[own.corners[i]];
      if (!seen) seen = at;
      torn += std::memcmp(seen, at, 3 * sizeof(float)) != 0;
    }
    EXPECT_EQ(torn, 0u);
  }
}

// Where the carrying stretches without bound (a disc above a ring, its
// middle as far from every point of the ring), the cutting stops at four
// times the triangles it was given, or 65,536 more.
TEST(CarriedMeshTest, CuttingIsBounded) {
  std::vector<Triangle> disc = shapes::disc(8, 32);
  for (Triangle& t : disc) {
    for (int v = 0; v < 3; ++v) t.c[3 * v + 1] = 0.6f;
  }
  const std::unique_ptr<TargetSurface> ring = surface(shapes::torus(0.7, 0.05, 64, 8));
  ASSERT_TRUE(ring);
  CarrySummary summary;
  const CarriedMesh m = carry_mesh(disc, PointCarrier(*ring, MatchMethod::kNearest, kOrigin), *ring,
                                   CarryTolerances::for_sizes(1, 1, 1u << 24), 8, &summary);
  EXPECT_LE(m.own.size(), 4 * disc.size() + 65536);
  EXPECT_GT(summary.collapsed, 0u);
}

// The layered match gives the same bytes for any number of workers, with
// triangles cut, collapsed and carried both ways.
TEST(LayeredMatchLibraryTest, SameForAnyWorkerCount) {
  const std::vector<Triangle> source = shapes::torus(0.7, 0.3, 32, 16);
  const std::vector<Triangle> target = shapes::bumpy_ball(16, 32, 9);
  const std::unique_ptr<TargetSurface> onto_target = surface(target), onto_source = surface(source);
  ASSERT_TRUE(onto_target && onto_source);
  std::vector<Triangle> first[2], second[2];
  LayeredSummary summary[2];
  const int workers[2] = {1, 6};
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(
        is_ok(layered_match(source, target, *onto_target, *onto_source, MatchMethod::kRadial,
                            kOrigin, 1u << 20, workers[k], &first[k], &second[k], &summary[k])));
  }
  EXPECT_GT(summary[0].source.collapsed + summary[0].rest.collapsed, 0u);
  EXPECT_GT(summary[0].uncovered, 0u);
  ASSERT_EQ(first[0].size(), first[1].size());
  ASSERT_EQ(second[0].size(), first[0].size());
  ASSERT_EQ(second[1].size(), first[1].size());
  EXPECT_EQ(std::memcmp(first[0].data(), first[1].data(), first[0].size() * sizeof(Triangle)), 0);
  EXPECT_EQ(std::memcmp(second[0].data(), second[1].data(), second[0].size() * sizeof(Triangle)),
            0);
}

}  // namespace
}  // namespace tweenoid
