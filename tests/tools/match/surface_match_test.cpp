/*
 * Checks that matching a source mesh onto a target surface puts each vertex where the chosen
 * method should, and that the target's own queries hold at their edges. The first test runs a
 * table of cases: it builds the target, matches, checks the summary's counts, then hands each
 * source corner and its moved corner to the case's check. A second test compares runs with one and
 * seven workers and looks for shared points that came apart. The remaining tests query a target
 * directly: an oversized coordinate, a triangle without area, and searches bounded by a distance.
 */
#include "match/surface_match.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "match/target_surface.h"
#include "match/welded_mesh.h"
#include "support/status_assertions.h"
#include "support/match_shapes.h"

namespace tweenoid {
namespace {

const double kOrigin[3] = {0, 0, 0};

// A failed build is recorded here but cannot end the calling test, which is why Shapes asserts on
// the pointer before it goes on.
std::unique_ptr<TargetSurface> surface(const std::vector<Triangle>& triangles) {
  std::unique_ptr<TargetSurface> s;
  EXPECT_TRUE(is_ok(TargetSurface::build(triangles, "target", &s)));
  return s;
}

double distance(const float* p, const double* q) {
  const double d[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

std::vector<Triangle> concat(std::vector<Triangle> a, const std::vector<Triangle>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One matching and what every moved vertex must satisfy: `check(source
// vertex, moved vertex)` returns what is wrong, or "".
struct MatchCase {
  const char* name;
  std::vector<Triangle> source, target;
  MatchMethod method;
  double centre[3];
  // Counted once per welded point, not per triangle corner. In the last case the grid-4 cube has 6
  // * 16 + 2 = 98 points and one ray hits, so 97 are expected.
  uint64_t fallbacks;
  std::function<std::string(const float*, const float*)> check;
};

// The comparison is written so that a NaN distance fails it and is reported, rather than slipping
// through.
std::string at_distance(const float* moved, double r) {
  const double d = distance(moved, kOrigin);
  return std::fabs(d - r) <= 1e-6 ? "" : "at distance " + std::to_string(d);
}

std::vector<MatchCase> cases() {
  const double beside[3] = {3, 0, 0};
  // The inner lambda takes z by value because it is called after flat has returned.
  auto flat = [](double z) { return [z](double, double) { return z; }; };
  return {
      {"cube onto the sphere of its tessellation, radial: every point on the sphere",
       shapes::grid_cube(6),
       shapes::grid_sphere(6, 1, kOrigin),
       MatchMethod::kRadial,
       {0, 0, 0},
       0,
       [](const float*, const float* m) { return at_distance(m, 1); }},
      {"cube onto a finer sphere, radial: the points stay on their rays",
       shapes::grid_cube(4),
       shapes::grid_sphere(12, 1, kOrigin),
       MatchMethod::kRadial,
       {0, 0, 0},
       0,
       [](const float* s, const float* m) {
         // Dividing each vector by its length leaves only directions to compare, so a vertex may
         // slide along its ray but not sideways.
         const double r = distance(m, kOrigin), rs = distance(s, kOrigin);
         for (int k = 0; k < 3; ++k) {
           if (std::fabs(m[k] / r - s[k] / rs) > 1e-6) return std::string("off its ray");
         }
         // A flat triangle lies inside the sphere through its corners.
         return r <= 1 + 1e-6 && r > 0.95 ? std::string() : "at distance " + std::to_string(r);
       }},
      {"radial takes the outermost of two nested spheres",
       shapes::grid_cube(4),
       concat(shapes::grid_sphere(4, 1, kOrigin), shapes::grid_sphere(4, 2, kOrigin)),
       MatchMethod::kRadial,
       {0, 0, 0},
       0,
       [](const float*, const float* m) { return at_distance(m, 2); }},
      {"plane onto a displaced plane, nearest: straight up",
       shapes::grid_plane(8, 1, flat(0)),
       shapes::grid_plane(3, 2, flat(0.5)),
       MatchMethod::kNearest,
       {0, 0, 0},
       0,
       [](const float* s, const float* m) {
         // Exact equality is fair here: x and y should pass through unchanged, and 0.5 is a float
         // without rounding.
         return m[0] == s[0] && m[1] == s[1] && m[2] == 0.5f ? std::string()
                                                             : std::string("not straight above");
       }},
      {"plane between two planes, normal: the nearer hit, backwards",
       shapes::grid_plane(8, 1, flat(0)),
       concat(shapes::grid_plane(5, 2, flat(-0.25)), shapes::grid_plane(5, 2, flat(0.75))),
       MatchMethod::kNormal,
       {0, 0, 0},
       0,
       [](const float* s, const float* m) {
         // The lower plane is 0.25 away and the upper 0.75, so a search along the normal in one
         // direction only would end at 0.75 and fail.
         return m[0] == s[0] && m[1] == s[1] && m[2] == -0.25f
                    ? std::string()
                    : std::string("not on the lower plane");
       }},
      // Seen from the origin the small ball covers under 10 degrees: only
      // the ray through the middle of the +x face meets it.
      {"a target beside the centre: the rays that miss go to the closest point",
       shapes::grid_cube(4),
       shapes::grid_sphere(4, 0.5, beside),
       MatchMethod::kRadial,
       {0, 0, 0},
       6 * 16 + 2 - 1,
       [beside](const float*, const float* m) {
         // One check serves the ray that hits and the points that fall back, since both must end
         // on the ball of radius 0.5. The lower bound leaves room for its flat triangles, which
         // dip inside the sphere.
         const double d = distance(m, beside);
         return d <= 0.5 + 1e-6 && d > 0.45 ? std::string()
                                            : "off the ball by " + std::to_string(d - 0.5);
       }},
  };
}

TEST(SurfaceMatchTest, Shapes) {
  for (const MatchCase& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<TargetSurface> target = surface(c.target);
    ASSERT_TRUE(target);
    MatchSummary summary;
    const std::vector<Triangle> moved =
        match_onto(c.source, *target, c.method, c.centre, 4, &summary);
    // Fatal, because the loop below uses one index for both lists.
    ASSERT_EQ(moved.size(), c.source.size());
    EXPECT_EQ(summary.points, weld(c.source).points.size());
    EXPECT_EQ(summary.fallbacks, c.fallbacks);
    int wrong = 0;
    // The limit is tested between triangles, so a triangle entered with 4 failures can still add
    // 3, and at most 7 are printed.
    for (size_t t = 0; t < moved.size() && wrong < 5; ++t) {
      for (int v = 0; v < 3; ++v) {
        const std::string what = c.check(&c.source[t].c[3 * v], &moved[t].c[3 * v]);
        if (!what.empty()) {
          ADD_FAILURE() << "triangle " << t << " vertex " << v << ": " << what;
          ++wrong;
        }
      }
    }
  }
}

// Corners that are one point in the source are one point on the target,
// and the result is the same to the bit for any number of workers.
TEST(SurfaceMatchTest, SharedPointsStaySharedWithAnyWorkerCount) {
  const std::vector<Triangle> source = shapes::grid_cube(10);
  const std::unique_ptr<TargetSurface> target = surface(shapes::bumpy_ball(40, 80, 7));
  const WeldedMesh welded = weld(source);
  for (MatchMethod method : {MatchMethod::kRadial, MatchMethod::kNearest, MatchMethod::kNormal}) {
    MatchSummary one_summary, many_summary;
    const std::vector<Triangle> one = match_onto(source, *target, method, kOrigin, 1, &one_summary);
    const std::vector<Triangle> many =
        match_onto(source, *target, method, kOrigin, 7, &many_summary);
    // memcmp reads one.size() triangles from both lists, so their sizes must agree first.
    ASSERT_EQ(one.size(), many.size());
    EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(Triangle)), 0)
        << static_cast<int>(method);
    EXPECT_EQ(one_summary.fallbacks, many_summary.fallbacks);
    // Every corner at a source point is where the point's first corner is.
    std::vector<const float*> first(welded.points.size(), nullptr);
    size_t torn = 0;
    for (size_t i = 0; i < welded.corners.size(); ++i) {
      // Corner i is vertex i % 3 of triangle i / 3: corner 7 is vertex 1 of triangle 2, its floats
      // 3 to 5.
      const float* at = &one[i / 3].c[3 * (i % 3)];
      // A reference into first, so that the assignment below records the position for later
      // corners of the same point. The first corner is then compared with itself and adds nothing
      // to torn.
      const float*& seen = first[welded.corners[i]];
      if (!seen) seen = at;
      torn += std::memcmp(seen, at, 3 * sizeof(float)) != 0;
    }
    EXPECT_EQ(torn, 0u) << static_cast<int>(method);
  }
}

TEST(TargetSurfaceTest, RefusesCoordinatesTheLibraryDrops) {
  std::vector<Triangle> triangles = shapes::grid_cube(1);
  // One coordinate of one triangle, the y of its second corner, is enough to refuse the whole
  // surface.
  triangles[5].c[4] = 2e18f;
  std::unique_ptr<TargetSurface> s;
  const Status error = TargetSurface::build(triangles, "far.raw", &s);
  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.message(),
            "far.raw: a coordinate is beyond 1e18, more than the ray library takes");
}

TEST(TargetSurfaceTest, TriangleWithoutAreaStillHasClosestPoints) {
  Triangle line;
  // The corners lie on the x axis at 0, 2 and 1, so the triangle is the segment from 0 to 2. The
  // point (1.5, 3, 0) drops straight down to (1.5, 0, 0).
  const float c[9] = {0, 0, 0, 2, 0, 0, 1, 0, 0};
  std::memcpy(line.c, c, sizeof c);
  const std::unique_ptr<TargetSurface> target = surface({line});
  ASSERT_TRUE(target);
  const double p[3] = {1.5, 3, 0};
  double out[3];
  target->closest_point(p, out);
  EXPECT_EQ(out[0], 1.5);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 0);
  // The ray starts on the segment itself, yet a triangle without area gives no hit.
  double hit[3];
  EXPECT_FALSE(target->outermost_hit(kOrigin, p, hit));
}

// A reach (a distance within which the caller knows a point of the
// surface) changes nothing but the work: the same point and triangle as
// without, even from a reach too short; and within() says whether any of
// the surface lies within a distance, exactly.
TEST(TargetSurfaceTest, ReachAndWithinAgreeWithTheClosestPoint) {
  const std::unique_ptr<TargetSurface> target = surface(shapes::bumpy_ball(12, 24, 3));
  ASSERT_TRUE(target);
  const double points[][3] = {{0.1, 0.2, 0.3}, {2, 1, -0.5}, {0, 1.5, 0}, {0.9, 0, 0.4}};
  for (const auto& p : points) {
    double free[3];
    const unsigned t = target->closest_point(p, free);
    const double d = std::sqrt((p[0] - free[0]) * (p[0] - free[0]) +
                               (p[1] - free[1]) * (p[1] - free[1]) +
                               (p[2] - free[2]) * (p[2] - free[2]));
    // In turn: exactly the distance, just above it, far above it, and half of it, which is too
    // short to contain any of the surface.
    for (const double reach : {d, d * 1.01 + 1e-9, 3 * d + 1, d / 2}) {
      double bounded[3];
      EXPECT_EQ(target->closest_point(p, bounded, reach), t) << reach;
      for (int i = 0; i < 3; ++i) EXPECT_EQ(bounded[i], free[i]) << reach;
    }
    // The margins absorb the rounding in d. They need d above zero: at zero both lines would ask
    // the same question and expect opposite answers.
    EXPECT_TRUE(target->within(p, d * (1 + 1e-9)));
    EXPECT_FALSE(target->within(p, d * (1 - 1e-6)));
  }
}

}  // namespace
}  // namespace tweenoid
