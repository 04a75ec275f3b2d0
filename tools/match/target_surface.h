// The surface that the source's points are moved onto, with the three
// questions tweenoid-match asks of it: where a ray leaves it last, where a
// line through a point meets it first, and which of its points is closest.
//
// The searches are Intel Embree's (its bounding volume hierarchy, its
// float ray-triangle test, its point query); the answers are finished here
// in double precision, so that they do not depend on how the hierarchy was
// built or walked:
// - Ray hits. Every hit along a ray is looked at (a filter function
//   records it and lets the search go on), and the one kept is the
//   farthest or the nearest by Embree's float distance; hits at the same
//   distance are one point of the surface, and the triangle with the lower
//   number in the target is taken. The point is then the intersection of
//   the ray with that triangle's plane, in double precision. A ray that
//   grazes the kept triangle (its direction within kGrazingCosine of the
//   plane) keeps Embree's distance instead, since the plane's intersection
//   is ill-conditioned there. A ray that lies in a triangle's plane does
//   not hit that triangle: such a ray meets the surface at the triangles
//   next to it or not at all. A ray through an edge or a corner shared by
//   several triangles hits at least one of them (the scene is built in
//   Embree's robust mode, whose test is watertight), and which one makes
//   no difference to the point.
// - Closest points. Distances are measured by closest_point_on_triangle;
//   ties go to the lower triangle number. The search radius shrinks to a
//   hair above the best distance found, never below it, so every triangle
//   that could tie is still visited.
// So a query gives the same bits whatever thread asks it, and in whatever
// order the hierarchy is walked. Queries may be asked from many threads at
// once.
#ifndef TWEENOID_MATCH_TARGET_SURFACE_H_
#define TWEENOID_MATCH_TARGET_SURFACE_H_

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "geometry/triangle_list.h"
#include "text/status.h"

namespace tweenoid {

// Embree takes coordinates up to about 1.8e18 and silently drops triangles
// beyond; objects are refused before that.
constexpr double kLargestCoordinate = 1e18;

// Below this cosine between a ray and a triangle's plane normal, the ray
// counts as grazing (about 1e-6 radians from the plane).
constexpr double kGrazingCosine = 1e-6;

// Fails with "NAME: reason" when a coordinate of `triangles` is beyond
// kLargestCoordinate (for a source, whose points the rays start from, as
// for a target).
Status check_coordinate_range(const std::vector<Triangle>& triangles, const std::string& name);

class TargetSurface {
 public:
  // Builds the search structure over `triangles` (at least one) into
  // `*surface`. Fails with "NAME: reason" (`name` is the object's) when a
  // coordinate is beyond kLargestCoordinate, there are too many triangles,
  // or the library fails.
  static Status build(const std::vector<Triangle>& triangles, const std::string& name,
                      std::unique_ptr<TargetSurface>* surface);
  ~TargetSurface();
  TargetSurface(const TargetSurface&) = delete;
  TargetSurface& operator=(const TargetSurface&) = delete;

  // The farthest point where the ray origin + t direction (t >= 0) meets
  // the surface, into `out`. Returns false when it meets nothing.
  bool outermost_hit(const double origin[3], const double direction[3], double out[3]) const;

  // The point nearest to `origin` where the line origin + t direction (t of
  // either sign) meets the surface; at equal distances, the one ahead.
  // Returns false when the line meets nothing.
  bool nearest_hit_on_line(const double origin[3], const double direction[3], double out[3]) const;

  // The point of the surface closest to `p`; returns the number of the
  // triangle it lies on (of those given to build, ties to the lowest).
  // `reach`, when given, is a distance within which the caller knows a
  // point of the surface (a neighbour's answer): the search then looks no
  // farther, which spares it most of its work for a point far from the
  // surface. The answer is the same either way (found without the bound
  // should nothing lie within it).
  unsigned closest_point(const double p[3], double out[3],
                         double reach = std::numeric_limits<double>::infinity()) const;

  // Whether a point of the surface lies within `radius` of `p` (exactly,
  // by closest_point_on_triangle). Quicker than closest_point for a small
  // radius: the search looks no farther and stops at the first such point.
  bool within(const double p[3], double radius) const;

  // Whether every point of a grid on the triangle of corners a, b and c,
  // cut into n pieces along each edge, lies within `reach` of the surface
  // (by within()); the corners themselves are not asked.
  bool grid_within(const double a[3], const double b[3], const double c[3], int n,
                   double reach) const;

 private:
  struct Impl;
  explicit TargetSurface(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace tweenoid

#endif  // TWEENOID_MATCH_TARGET_SURFACE_H_
