// Moving an object's points onto another object's surface: the shrink-wrap
// that gives two unrelated meshes one tessellation, so that a morph from
// the source to its moved copy keeps every triangle attached to its
// neighbours.
//
// The source is welded first (see welded_mesh.h): each distinct point is
// moved once and every corner at it follows, so triangles that shared a
// point in the source share it on the target. Points are moved in parallel
// and each depends only on itself, so the result is the same for any
// number of workers.
#ifndef TWEENOID_MATCH_SURFACE_MATCH_H_
#define TWEENOID_MATCH_SURFACE_MATCH_H_

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/triangle_list.h"
#include "match/target_surface.h"

namespace tweenoid {

enum class MatchMethod {
  // From a centre along the ray through the point, to the ray's farthest
  // hit: a cube inflates into a sphere, and a target that every ray from
  // the centre leaves once (star-shaped about it) is covered without folds.
  kRadial,
  // The closest point of the target's surface.
  kNearest,
  // Along the point's normal (the area-weighted sum of its triangles'
  // normals), forwards or backwards, to the nearer hit.
  kNormal,
};

struct MatchSummary {
  uint64_t points = 0;     // distinct points moved
  uint64_t fallbacks = 0;  // of them, those whose ray met nothing (or that had no ray)
};

// The box centre of every vertex of `triangles` (at least one), in double.
void bounding_box_centre(const std::vector<Triangle>& triangles, double centre[3]);

// The triangles of `source`, in its order, with every distinct point moved
// onto `target` by `method`; `centre` is the radial method's. A point
// whose ray or line meets nothing, a point at the centre (radial) and a
// point without a normal (normal) go to the closest point instead, and are
// counted in `summary->fallbacks`. Runs on `workers` threads.
std::vector<Triangle> match_onto(const std::vector<Triangle>& source, const TargetSurface& target,
                                 MatchMethod method, const double centre[3], int workers,
                                 MatchSummary* summary);

}  // namespace tweenoid

#endif  // TWEENOID_MATCH_SURFACE_MATCH_H_
