// Tessellated shapes made in the program itself, for the matching tests
// and benchmark: a cube of grids, shapes projected from it, planes, a
// bumpy ball, and shapes of revolution (a dumbbell with a thin waist, a
// torus, a flat disc). Every shape is closed where it says so:
// neighbouring triangles share their corners bit for bit.
#ifndef TWEENOID_TESTS_SUPPORT_MATCH_SHAPES_H_
#define TWEENOID_TESTS_SUPPORT_MATCH_SHAPES_H_

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "geometry/triangle_list.h"

namespace tweenoid {
namespace shapes {

constexpr double kPi = 3.14159265358979323846;

// The cube from -1 to 1 whose faces are grids of `grid` x `grid` squares,
// two triangles each, wound outwards: 12 grid^2 triangles, 6 grid^2 + 2
// distinct points.
inline std::vector<Triangle> grid_cube(int grid) {
  // Each face: its centre axis and two in-face axes (u, v), u x v outwards.
  static const int kFaces[6][3][3] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
  };
  std::vector<Triangle> out;
  auto corner = [&](const int(*f)[3], int i, int j, float* xyz) {
    const double s = -1 + 2.0 * i / grid, t = -1 + 2.0 * j / grid;
    for (int k = 0; k < 3; ++k) xyz[k] = static_cast<float>(f[0][k] + s * f[1][k] + t * f[2][k]);
  };
  for (const auto& f : kFaces) {
    for (int i = 0; i < grid; ++i) {
      for (int j = 0; j < grid; ++j) {
        const int quad[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
        const int halves[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (const auto& h : halves) {
          Triangle t;
          for (int v = 0; v < 3; ++v) corner(f, quad[h[v]][0], quad[h[v]][1], &t.c[3 * v]);
          out.push_back(t);
        }
      }
    }
  }
  return out;
}

// Every vertex of `triangles` moved along its ray from `centre` to the
// distance `radius(direction)` (the unit direction), in double, then
// rounded: a cube so projected keeps its tessellation on a ball.
inline std::vector<Triangle> projected(const std::vector<Triangle>& triangles,
                                       const double centre[3],
                                       const std::function<double(const double*)>& radius) {
  std::vector<Triangle> out = triangles;
  for (Triangle& t : out) {
    for (int v = 0; v < 3; ++v) {
      double d[3];
      for (int k = 0; k < 3; ++k) d[k] = t.c[3 * v + k] - centre[k];
      const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      for (double& x : d) x /= length;
      const double r = radius(d);
      for (int k = 0; k < 3; ++k) t.c[3 * v + k] = static_cast<float>(centre[k] + r * d[k]);
    }
  }
  return out;
}

// The sphere of `radius` about `centre` as a projected cube of grids.
inline std::vector<Triangle> grid_sphere(int grid, double radius, const double centre[3]) {
  return projected(grid_cube(grid), centre, [radius](const double*) { return radius; });
}

// The square from -half to half in x and y, a grid of n x n squares with
// two triangles each, wound towards +z, at the height z = height(x, y).
inline std::vector<Triangle> grid_plane(int n, double half,
                                        const std::function<double(double, double)>& height) {
  std::vector<Triangle> out;
  auto corner = [&](int i, int j, float* xyz) {
    const double x = -half + 2 * half * i / n, y = -half + 2 * half * j / n;
    xyz[0] = static_cast<float>(x);
    xyz[1] = static_cast<float>(y);
    xyz[2] = static_cast<float>(height(x, y));
  };
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      Triangle a, b;
      corner(i, j, a.c), corner(i + 1, j, a.c + 3), corner(i + 1, j + 1, a.c + 6);
      corner(i, j, b.c), corner(i + 1, j + 1, b.c + 3), corner(i, j + 1, b.c + 6);
      out.push_back(a);
      out.push_back(b);
    }
  }
  return out;
}

// A ball of `rings` x `segments` quads in latitude and longitude (two
// triangles each, wound outwards; those at the poles collapse to lines),
// its radius 1 plus a sum of a few waves whose phases come from `seed`.
inline std::vector<Triangle> bumpy_ball(int rings, int segments, uint32_t seed) {
  constexpr int kWaves = 4;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> phase(0, 2 * kPi);
  double phases[kWaves][2];
  for (auto& p : phases) p[0] = phase(rng), p[1] = phase(rng);
  std::vector<float> grid(3 * static_cast<size_t>(rings + 1) * (segments + 1));
  for (int i = 0; i <= rings; ++i) {
    for (int j = 0; j <= segments; ++j) {
      const double theta = kPi * i / rings;
      // The seam's last column is the first again, bit for bit.
      const double phi = 2 * kPi * (j == segments ? 0 : j) / segments;
      // The waves fade towards the poles, so that each pole is one point.
      double r = 1;
      for (int w = 0; w < kWaves; ++w) {
        r += 0.04 * std::sin(theta) * std::sin((w + 2) * theta + phases[w][0]) *
             std::cos((w + 1) * phi + phases[w][1]);
      }
      const double s = (i == 0 || i == rings) ? 0 : r * std::sin(theta);
      float* p = &grid[3 * (static_cast<size_t>(i) * (segments + 1) + j)];
      p[0] = static_cast<float>(s * std::cos(phi));
      p[1] = static_cast<float>(r * std::cos(theta));
      p[2] = static_cast<float>(s * std::sin(phi));
    }
  }
  std::vector<Triangle> out;
  out.reserve(2 * static_cast<size_t>(rings) * segments);
  auto at = [&](int i, int j) { return &grid[3 * (static_cast<size_t>(i) * (segments + 1) + j)]; };
  for (int i = 0; i < rings; ++i) {
    for (int j = 0; j < segments; ++j) {
      const float* q[4] = {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)};
      const int halves[2][3] = {{0, 1, 2}, {0, 2, 3}};
      for (const auto& h : halves) {
        Triangle t;
        for (int v = 0; v < 3; ++v) {
          for (int k = 0; k < 3; ++k) t.c[3 * v + k] = q[h[v]][k];
        }
        out.push_back(t);
      }
    }
  }
  return out;
}

// A grid of `rows` x `columns` quads, two triangles each, whose corner
// (i, j) is at(i, j) for i from 0 to rows and j from 0 to columns; the
// caller makes points that are one point (a seam, a pole) equal bit for
// bit. Quads whose corners meet in pairs (at a pole) become one triangle
// without area, which the shapes keep, as real models have them.
inline std::vector<Triangle> grid_surface(int rows, int columns,
                                          const std::function<void(int, int, float*)>& at) {
  std::vector<float> grid(3 * static_cast<size_t>(rows + 1) * (columns + 1));
  for (int i = 0; i <= rows; ++i)
    for (int j = 0; j <= columns; ++j)
      at(i, j, &grid[3 * (static_cast<size_t>(i) * (columns + 1) + j)]);
  auto p = [&](int i, int j) { return &grid[3 * (static_cast<size_t>(i) * (columns + 1) + j)]; };
  std::vector<Triangle> out;
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      const float* q[4] = {p(i, j), p(i, j + 1), p(i + 1, j + 1), p(i + 1, j)};
      const int halves[2][3] = {{0, 1, 2}, {0, 2, 3}};
      for (const auto& h : halves) {
        Triangle t;
        for (int v = 0; v < 3; ++v)
          for (int k = 0; k < 3; ++k) t.c[3 * v + k] = q[h[v]][k];
        out.push_back(t);
      }
    }
  }
  return out;
}

// The surface made by turning the profile (radius, height) = profile(s),
// s from 0 to 1, about the y axis, in `rings` x `segments` quads. A profile
// that starts and ends on the axis (radius 0) makes a closed surface.
inline std::vector<Triangle> revolved(
    int rings, int segments, const std::function<void(double, double*, double*)>& profile) {
  return grid_surface(rings, segments, [&](int i, int j, float* xyz) {
    double r, y;
    profile(static_cast<double>(i) / rings, &r, &y);
    // The seam's last column is the first again, bit for bit.
    const double phi = 2 * kPi * (j == segments ? 0 : j) / segments;
    const float radius = static_cast<float>(r);
    xyz[0] = radius * static_cast<float>(std::cos(phi));
    xyz[1] = static_cast<float>(y);
    xyz[2] = -radius * static_cast<float>(std::sin(phi));
  });
}

// Two balls of radius 0.45 at y = -0.55 and 0.55 joined by a waist of
// radius 0.08: no point inside sees the whole surface, and rays from the
// middle leave it three times. Closed, spanning -1 to 1 in y.
inline std::vector<Triangle> dumbbell(int rings, int segments) {
  return revolved(rings, segments, [](double s, double* r, double* y) {
    // Along the profile from the bottom pole to the top one: down the
    // outline of the lower ball, up the waist, over the upper ball.
    const double kBall = 0.45, kWaist = 0.08, kCentre = 0.55;
    const double theta_waist = std::asin(kWaist / kBall);  // where the waist meets a ball
    const double ball = kPi - theta_waist;                 // the angle each ball turns
    const double waist_length = 2 * (kCentre - kBall * std::cos(theta_waist));
    const double total = 2 * ball * kBall + waist_length;
    const double d = s * total;
    if (d <= ball * kBall) {
      const double a = d / kBall;  // from the bottom pole
      *r = s == 0 ? 0 : kBall * std::sin(a);
      *y = -kCentre - kBall * std::cos(a);
    } else if (d <= ball * kBall + waist_length) {
      *r = kWaist;
      *y = -kCentre + kBall * std::cos(theta_waist) + (d - ball * kBall);
    } else {
      const double a = ball - (d - ball * kBall - waist_length) / kBall;  // from the top pole
      *r = s == 1 ? 0 : kBall * std::sin(a);
      *y = kCentre + kBall * std::cos(a);
    }
  });
}

// The torus about the y axis whose tube of radius `tube` runs around a
// circle of radius `ring`, in `rings` x `segments` quads. Closed, of genus
// one.
inline std::vector<Triangle> torus(double ring, double tube, int rings, int segments) {
  return revolved(rings, segments, [=](double s, double* r, double* y) {
    const double a = 2 * kPi * (s == 1 ? 0 : s);
    *r = ring + tube * std::cos(a);
    *y = tube * std::sin(a);
  });
}

// The flat disc of radius 1 in the plane y = 0, facing +y, in `rings`
// rings of `segments` quads: an open surface with one border.
inline std::vector<Triangle> disc(int rings, int segments) {
  return revolved(rings, segments, [](double s, double* r, double* y) {
    *r = 1 - s;
    *y = 0;
  });
}

// The sphere of radius 1 about the origin in latitude and longitude
// rings: the bumpy ball without its bumps.
inline std::vector<Triangle> uv_sphere(int rings, int segments) {
  return revolved(rings, segments, [](double s, double* r, double* y) {
    *r = (s == 0 || s == 1) ? 0 : std::sin(kPi * s);
    *y = -std::cos(kPi * s);
  });
}

}  // namespace shapes
}  // namespace tweenoid

#endif  // TWEENOID_TESTS_SUPPORT_MATCH_SHAPES_H_
