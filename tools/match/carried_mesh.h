// Carrying a mesh onto another surface so that what it becomes there lies
// on that surface: each half of the layered match (the source carried onto
// the target, and what the source leaves of the target carried back).
//
// Every distinct point is carried once by a PointMap, so triangles
// that shared a point share its image. A triangle's image is the flat
// triangle between its carried corners; where the surface bends between
// them, or the carrying jumps (rays on either side of a handle's hole meet
// the handle and the body behind it), that flat triangle would leave the
// surface, as a chord or as a web across a gap. So:
// - An edge is cut at its middle when the image of its middle lies more
//   than `chord` from the middle of its image, or its image is longer than
//   `longest`, unless the edge itself is shorter than `shortest`. A cut
//   edge is cut in every triangle that has it, so that triangles that
//   shared it share its halves; a triangle with one, two or three cut
//   edges becomes two, three or four in its place. Rounds of this go on
//   until no edge needs cutting, `rounds` have been made or the next would
//   pass `max_triangles` or four times the triangles given (65,536 more
//   where that is more).
// - A triangle is kept when its image is shown to lie on the surface: its
//   corners are on it, the middles of its edges within `chord` (the images
//   of the middle points are on it), and an image with an edge longer than
//   2 `spacing` has a grid of points `spacing` apart each within `reach`
//   (where one is not, its longest edge is cut too). Every point of a
//   triangle whose edges are at most e long lies within e / sqrt(3) of a
//   corner, so every point of a kept image lies within reach + spacing /
//   sqrt(3) of the surface.
// - Any other triangle collapses, on the other surface, onto its first
//   edge whose image is kept (within `chord` at its middle and at most 2
//   `spacing` long): its third corner goes to the first end of that edge,
//   so it keeps its neighbours along that edge and has no area. Without
//   such an edge its three corners go to the image of its first corner.
//   Either way it shrinks into the surface instead of spanning a gap.
// The result is the same for any number of workers.
#ifndef TWEENOID_MATCH_CARRIED_MESH_H_
#define TWEENOID_MATCH_CARRIED_MESH_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/triangle_list.h"
#include "match/surface_match.h"
#include "match/target_surface.h"

namespace tweenoid {

struct CarryTolerances {
  double chord = 0;         // how far the middle of an edge's image may be from the surface
  double reach = 0;         // and a point inside a long image
  double spacing = 0;       // of the points looked at on a long image
  double longest = 0;       // image edges longer than this are cut
  double shortest = 0;      // edges shorter than this are not cut
  double tear_stretch = 0;  // nor edges whose image is more than this many times as long
  int rounds = 0;
  size_t max_triangles = 0;

  // The tolerances for carrying a mesh whose size (half its largest
  // extent) is `own_size` onto a surface of size `other_size`, at most
  // `max_triangles` triangles after cutting.
  static CarryTolerances for_sizes(double own_size, double other_size, size_t max_triangles);
};

struct CarrySummary {
  uint64_t points = 0;     // distinct points carried, those the cutting made among them
  uint64_t fallbacks = 0;  // of them, those whose ray or line met nothing
  uint64_t triangles = 0;  // after cutting
  uint64_t collapsed = 0;  // of them, those that collapse on the other surface
};

struct CarriedMesh {
  std::vector<Triangle> own;      // the triangles on their own surface, cut where needed
  std::vector<Triangle> carried;  // the same triangles, in the same order, on the other surface
  std::vector<unsigned char> collapsed;  // for each triangle: 1 where it collapses
};

// Carries `triangles` onto `other` with `carrier` (whose images lie on
// `other`), on `workers` threads.
CarriedMesh carry_mesh(const std::vector<Triangle>& triangles, const PointMap& carrier,
                       const TargetSurface& other, const CarryTolerances& tolerances, int workers,
                       CarrySummary* summary);

}  // namespace tweenoid

#endif  // TWEENOID_MATCH_CARRIED_MESH_H_
