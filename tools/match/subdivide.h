// Cutting every triangle into four at its edges' midpoints, so that a
// coarse source has enough vertices to take on a detailed target's shape.
#ifndef TWEENOID_MATCH_SUBDIVIDE_H_
#define TWEENOID_MATCH_SUBDIVIDE_H_

#include <vector>

#include "geometry/triangle_list.h"

namespace tweenoid {

// Each triangle a b c of `triangles`, cut `levels` times, becomes 4^levels
// triangles in its place, in the same winding: a b c becomes a ab ca,
// ab b bc, ca bc c and ab bc ca (ab the midpoint of a and b), each of them
// cut in turn. A midpoint depends only on the two ends, not their order,
// so two triangles sharing an edge get the same points along it and stay
// joined. The caller keeps the count within memory: levels 0 returns a copy.
std::vector<Triangle> subdivide(const std::vector<Triangle>& triangles, int levels);

}  // namespace tweenoid

#endif  // TWEENOID_MATCH_SUBDIVIDE_H_
