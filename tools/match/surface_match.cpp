/*
 * Moves each distinct point of a mesh onto a target surface and rebuilds the triangles from the
 * moved points. match_onto() welds the source, sums normals when the method needs them, and shares
 * one const PointCarrier among the threads. The carrier tries the method's ray or line first and
 * turns to the closest-point search when that gives no hit.
 */
#include "match/surface_match.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "companion/parallel_for.h"
#include "match/welded_mesh.h"

namespace tweenoid {

namespace {

// Points per range handed to a worker: enough to make the hand-out cheap.
constexpr size_t kPointsPerRange = 1024;

// How far from the surface, relative to its coordinates, a near point
// given to carry() may be: many times a float's rounding.
constexpr double kNearSlack = 1e-5;

}  // namespace

// In triangle order, so that the sums round alike on every run.
std::vector<Normal> point_normals(const WeldedMesh& mesh) {
  // Sums start at zero, and a point whose triangles cancel out stays there; carry() takes a zero
  // normal as none.
  std::vector<Normal> normals(mesh.points.size());
  for (size_t t = 0; t + 2 < mesh.corners.size(); t += 3) {
    const Point& a = mesh.points[mesh.corners[t]];
    const Point& b = mesh.points[mesh.corners[t + 1]];
    const Point& c = mesh.points[mesh.corners[t + 2]];
    const double u[3] = {double{b.x} - a.x, double{b.y} - a.y, double{b.z} - a.z};
    const double v[3] = {double{c.x} - a.x, double{c.y} - a.y, double{c.z} - a.z};
    // Left unnormalized so that larger triangles weigh more: corners (0,0,0), (2,0,0) and (0,2,0)
    // give (0,0,4), twice their area of 2.
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                         u[0] * v[1] - u[1] * v[0]};
    for (size_t k = 0; k < 3; ++k) {
      Normal& sum = normals[mesh.corners[t + k]];
      sum.x += n[0];
      sum.y += n[1];
      sum.z += n[2];
    }
  }
  return normals;
}

void bounding_box_centre(const std::vector<Triangle>& triangles, double centre[3]) {
  float lo[3], hi[3];
  bounding_box(triangles, lo, hi);
  for (int a = 0; a < 3; ++a) centre[a] = (double{lo[a]} + hi[a]) / 2;
}

PointCarrier::PointCarrier(const TargetSurface& target, MatchMethod method, const double centre[3])
    : target_(target), method_(method) {
  for (int i = 0; i < 3; ++i) centre_[i] = centre[i];
}

bool PointCarrier::carry(const double at[3], const double normal[3], const double* near,
                         double out[3]) const {
  bool hit = false;
  if (method_ == MatchMethod::kRadial) {
    const double d[3] = {at[0] - centre_[0], at[1] - centre_[1], at[2] - centre_[2]};
    // d keeps its length, since the hit is computed as centre + t * d; a zero d has no direction
    // to cast along.
    if (d[0] != 0 || d[1] != 0 || d[2] != 0) hit = target_.outermost_hit(centre_, d, out);
  } else if (method_ == MatchMethod::kNormal) {
    const double length =
        std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    // Squares that overflow make the length infinite, and dividing by it would leave no usable
    // direction.
    if (length > 0 && std::isfinite(length)) {
      const double d[3] = {normal[0] / length, normal[1] / length, normal[2] / length};
      hit = target_.nearest_hit_on_line(at, d, out);
    }
  }
  if (hit) return false;
  double reach = std::numeric_limits<double>::infinity();
  if (near) {
    // The near point lies on the surface to within its float rounding.
    double d2 = 0, size = 0;
    for (int i = 0; i < 3; ++i) {
      d2 += (at[i] - near[i]) * (at[i] - near[i]);
      size = std::max(size, std::fabs(near[i]));
    }
    // The closest point can't be farther than the near one, so this bounds the search. With near 3
    // away and its largest coordinate 9, reach is 3 + 1e-5 * 10 = 3.0001; the + 1 keeps some slack
    // near the origin.
    reach = std::sqrt(d2) + kNearSlack * (size + 1);
  }
  target_.closest_point(at, out, reach);
  // For kNearest the closest point is the intended answer, so it isn't reported as a fallback.
  return method_ != MatchMethod::kNearest;
}

std::vector<Triangle> match_onto(const std::vector<Triangle>& source, const TargetSurface& target,
                                 MatchMethod method, const double centre[3], int workers,
                                 MatchSummary* summary) {
  const WeldedMesh mesh = weld(source);
  const size_t n = mesh.points.size();
  std::vector<Normal> normals;
  if (method == MatchMethod::kNormal) normals = point_normals(mesh);
  std::vector<Point> moved(n);
  // Bytes rather than vector<bool>, whose packed bits would make threads writing neighbouring
  // points race.
  std::vector<unsigned char> fell_back(n, 0);

  const PointCarrier carrier(target, method, centre);
  parallel_for(n, workers, kPointsPerRange, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const Point& p = mesh.points[i];
      const double at[3] = {p.x, p.y, p.z};
      double normal[3] = {0, 0, 0};
      if (method == MatchMethod::kNormal) {
        normal[0] = normals[i].x;
        normal[1] = normals[i].y;
        normal[2] = normals[i].z;
      }
      double out[3];
      fell_back[i] = carrier.carry(at, normal, nullptr, out);
      moved[i] = {static_cast<float>(out[0]), static_cast<float>(out[1]),
                  static_cast<float>(out[2])};
    }
  });

  summary->points = n;
  summary->fallbacks = static_cast<uint64_t>(std::count(fell_back.begin(), fell_back.end(), 1));
  return unweld(mesh, moved);
}

}  // namespace tweenoid
