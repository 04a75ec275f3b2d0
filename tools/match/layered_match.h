// The layered match, tweenoid-match's default: two outputs whose first is
// the source and whose second is the target, each to within about a
// hundredth of its size both ways, for any two meshes (closed or open, of
// any topology, in one piece or many), with every triangle joined to its
// neighbours except where it shrinks into, or grows out of, a surface.
//
// Two layers of triangles, the second after the first:
// - the source, carried onto the target (see carried_mesh.h): its
//   triangles are cut where the target bends between their corners, and
//   those whose image would leave the target (a web across a handle's hole
//   or between two ears) collapse onto it;
// - the triangles of the target that the first layer's image leaves
//   uncovered (a handle's inside, a lid's knob, the far side of a disc),
//   carried back onto the source in the same way. They lie on the source
//   in the first output and grow out of it into their places.
// A target triangle counts as covered when points spread over it, at most
// 0.008 of the target's size apart, all lie within 0.008 of the first
// layer's kept images; so every point of the target lies within 0.008 +
// 0.008 / sqrt(3), under 0.013 of its size, of the second output, and
// every point of the second output within carried_mesh.h's bound (under
// 0.011) of the target, and the same for the first output and the source.
// (Measured on the shapes of the tests and on real models, under 0.008.)
#ifndef TWEENOID_MATCH_LAYERED_MATCH_H_
#define TWEENOID_MATCH_LAYERED_MATCH_H_

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/triangle_list.h"
#include "match/carried_mesh.h"
#include "match/surface_match.h"
#include "match/target_surface.h"
#include "text/status.h"

namespace tweenoid {

struct LayeredSummary {
  CarrySummary source;     // the source carried onto the target
  uint64_t uncovered = 0;  // target triangles the first layer leaves uncovered
  CarrySummary rest;       // those carried onto the source
};

// Half the largest extent of the box of `triangles` (at least one): the
// size the tolerances are parts of.
double object_size(const std::vector<Triangle>& triangles);

// The layered match of `source` onto `target` (the surfaces `onto_target`
// and `onto_source` search them), each point carried by `method` (with
// `centre` for the radial method), at most `max_triangles` in all, on
// `workers` threads: `*first` starts as the source, `*second` as the
// target, the same triangles in the same order. Fails only when the ray
// library does.
Status layered_match(const std::vector<Triangle>& source, const std::vector<Triangle>& target,
                     const TargetSurface& onto_target, const TargetSurface& onto_source,
                     MatchMethod method, const double centre[3], size_t max_triangles, int workers,
                     std::vector<Triangle>* first, std::vector<Triangle>* second,
                     LayeredSummary* summary);

}  // namespace tweenoid

#endif  // TWEENOID_MATCH_LAYERED_MATCH_H_
