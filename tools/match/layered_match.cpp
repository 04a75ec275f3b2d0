#include "match/layered_match.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "companion/parallel_for.h"
#include "match/welded_mesh.h"

namespace tweenoid {

namespace {

// Parts of the target's size: see layered_match.h. The cover's own images
// stray up to about 0.0106 from the target (see carried_mesh.h), its
// chords of a curved surface typically 0.005.
constexpr double kCover = 0.008;
constexpr double kSpacing = 0.008;

constexpr size_t kPerRange = 512;

// The most pieces a target triangle's edge is cut into to look at it (an
// edge of twice the target's size), and the most points looked at inside
// the target's triangles in all: a target of a million large triangles
// leaves its largest uncovered instead of taking hours.
constexpr double kMostPieces = 256;
constexpr uint64_t kMostPoints = uint64_t{1} << 25;

// The kept images of the first layer: the surface that covers the target.
std::vector<Triangle> kept_images(const CarriedMesh& layer) {
  std::vector<Triangle> out;
  for (size_t t = 0; t < layer.carried.size(); ++t) {
    if (!layer.collapsed[t]) out.push_back(layer.carried[t]);
  }
  return out;
}

// The number of pieces each edge of triangle t of `mesh` is cut into to
// look at it, so that its points are at most `spacing` apart.
int pieces(const WeldedMesh& mesh, size_t t, double spacing) {
  const uint32_t* v = &mesh.corners[3 * t];
  double longest = 0;
  for (int k = 0; k < 3; ++k) {
    const Point& a = mesh.points[v[k]];
    const Point& b = mesh.points[v[(k + 1) % 3]];
    const double d[3] = {double{a.x} - b.x, double{a.y} - b.y, double{a.z} - b.z};
    longest = std::max(longest, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
  }
  if (!(longest > spacing)) return 1;
  return static_cast<int>(std::min(std::ceil(longest / spacing), kMostPieces + 1.0));
}

// The points looked at on a triangle cut `n` times along its edges, its
// corners aside.
uint64_t points_inside(int n) { return (uint64_t(n) + 1) * (uint64_t(n) + 2) / 2 - 3; }

// Whether every point of triangle t of `mesh`, on a grid of n pieces along
// its edges, lies within `reach` of `cover`; its corners are asked of
// `at_point`.
bool covered(const WeldedMesh& mesh, size_t t, int n, const std::vector<unsigned char>& at_point,
             const TargetSurface& cover, double reach) {
  const uint32_t* v = &mesh.corners[3 * t];
  for (int k = 0; k < 3; ++k) {
    if (!at_point[v[k]]) return false;
  }
  const Point& pa = mesh.points[v[0]];
  const Point& pb = mesh.points[v[1]];
  const Point& pc = mesh.points[v[2]];
  const double a[3] = {pa.x, pa.y, pa.z}, b[3] = {pb.x, pb.y, pb.z}, c[3] = {pc.x, pc.y, pc.z};
  return cover.grid_within(a, b, c, n, reach);
}

// The largest number of pieces a triangle may be cut into to be looked at
// (at most kMostPieces) so that all of them take at most kMostPoints.
int most_pieces(const std::vector<int>& n) {
  int low = 1, high = static_cast<int>(kMostPieces);
  auto total = [&](int most) {
    uint64_t sum = 0;
    for (const int k : n) sum += k <= most ? points_inside(k) : 0;
    return sum;
  };
  while (low < high) {
    const int mid = (low + high + 1) / 2;
    if (total(mid) <= kMostPoints) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return low;
}

// The triangles of `target` that `cover` leaves uncovered, in order.
std::vector<Triangle> uncovered(const std::vector<Triangle>& target, const TargetSurface& cover,
                                double size, int workers) {
  const WeldedMesh mesh = weld(target);
  const double spacing = kSpacing * size, reach = kCover * size;
  std::vector<unsigned char> at_point(mesh.points.size());
  parallel_for(mesh.points.size(), workers, kPerRange, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const double p[3] = {mesh.points[i].x, mesh.points[i].y, mesh.points[i].z};
      at_point[i] = cover.within(p, reach);
    }
  });
  std::vector<int> n(target.size());
  parallel_for(target.size(), workers, kPerRange, [&](size_t begin, size_t end) {
    for (size_t t = begin; t < end; ++t) n[t] = pieces(mesh, t, spacing);
  });
  // Triangles too large to look at within the bound go to the second
  // layer unlooked at, which always serves.
  const int most = most_pieces(n);
  std::vector<unsigned char> is_covered(target.size());
  parallel_for(target.size(), workers, kPerRange, [&](size_t begin, size_t end) {
    for (size_t t = begin; t < end; ++t)
      is_covered[t] = n[t] <= most && covered(mesh, t, n[t], at_point, cover, reach);
  });
  std::vector<Triangle> out;
  for (size_t t = 0; t < target.size(); ++t) {
    if (!is_covered[t]) out.push_back(target[t]);
  }
  return out;
}

}  // namespace

double object_size(const std::vector<Triangle>& triangles) {
  float lo[3], hi[3];
  bounding_box(triangles, lo, hi);
  double most = 0;
  for (int a = 0; a < 3; ++a) most = std::max(most, (double{hi[a]} - lo[a]) / 2);
  return most;
}

Status layered_match(const std::vector<Triangle>& source, const std::vector<Triangle>& target,
                     const TargetSurface& onto_target, const TargetSurface& onto_source,
                     MatchMethod method, const double centre[3], size_t max_triangles, int workers,
                     std::vector<Triangle>* first, std::vector<Triangle>* second,
                     LayeredSummary* summary) {
  const double source_size = object_size(source), target_size = object_size(target);
  // The first layer may take what the second leaves at most.
  const size_t first_most = max_triangles > target.size() ? max_triangles - target.size() : 0;
  CarriedMesh there = carry_mesh(
      source, PointCarrier(onto_target, method, centre), onto_target,
      CarryTolerances::for_sizes(source_size, target_size, std::max(first_most, source.size())),
      workers, &summary->source);

  std::vector<Triangle> rest;
  const std::vector<Triangle> cover_triangles = kept_images(there);
  std::unique_ptr<TargetSurface> cover;
  if (cover_triangles.empty()) {
    rest = target;
  } else {
    const Status built = TargetSurface::build(cover_triangles, "the carried source", &cover);
    if (!built.ok()) return built;
    rest = uncovered(target, *cover, target_size, workers);
  }
  summary->uncovered = rest.size();

  CarriedMesh back;
  if (!rest.empty()) {
    const size_t used = there.own.size();
    const size_t rest_most = max_triangles > used ? max_triangles - used : 0;
    const CarryTolerances tolerances =
        CarryTolerances::for_sizes(target_size, source_size, std::max(rest_most, rest.size()));
    back = carry_mesh(rest, PointCarrier(onto_source, method, centre), onto_source, tolerances,
                      workers, &summary->rest);
  }
  *first = std::move(there.own);
  first->insert(first->end(), back.carried.begin(), back.carried.end());
  *second = std::move(there.carried);
  second->insert(second->end(), back.own.begin(), back.own.end());
  return Status();
}

}  // namespace tweenoid
