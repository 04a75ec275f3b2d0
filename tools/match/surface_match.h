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
#include "match/welded_mesh.h"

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

// A way of carrying points onto a surface. May be asked from many threads
// at once.
class PointMap {
 public:
  virtual ~PointMap() = default;

  // Sets `out` to the image of the point `at`; `normal` is the point's
  // normal (of any length, or zero where there is none), for a map that
  // uses normals. `near`, when not null, is a point of the surface close to
  // the image (a neighbour's image), which may speed the search and does
  // not change its answer. Returns true when the point had to go to the
  // closest point instead of where the map takes it.
  virtual bool carry(const double at[3], const double normal[3], const double* near,
                     double out[3]) const = 0;

  // Whether carry() looks at the normal.
  virtual bool uses_normals() const { return false; }
};

// How a method carries one point onto the target: the step that
// match_onto takes for every distinct point, and the layered match for
// every point of the source. A point whose ray or line meets nothing, the
// centre itself (radial) and a point without a normal (normal) go to the
// closest point.
class PointCarrier : public PointMap {
 public:
  // `target` must outlive the carrier; `centre` is the radial method's.
  PointCarrier(const TargetSurface& target, MatchMethod method, const double centre[3]);

  bool carry(const double at[3], const double normal[3], const double* near,
             double out[3]) const override;
  bool uses_normals() const override { return method_ == MatchMethod::kNormal; }

 private:
  const TargetSurface& target_;
  const MatchMethod method_;
  double centre_[3];
};

struct Normal {
  double x = 0, y = 0, z = 0;
};

// The normal of each point of `mesh`: the sum of its triangles' normals,
// each as long as twice the triangle's area.
std::vector<Normal> point_normals(const WeldedMesh& mesh);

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
