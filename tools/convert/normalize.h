// Putting an object at a common size, so that two objects from different
// modelling programs (one in millimetres, one in metres, anywhere in space)
// morph into each other at the same place and scale.
#ifndef TWEENOID_CONVERT_NORMALIZE_H_
#define TWEENOID_CONVERT_NORMALIZE_H_

#include <vector>

#include "geometry/triangle_list.h"

namespace tweenoid {

// Moves the centre of the bounding box of every vertex to the origin and
// scales uniformly so that the largest extent spans exactly -1 to 1; the
// other axes keep their proportion and lie centred inside. An object that
// is a single point moves to the origin unscaled. No triangles: nothing.
void normalize_to_unit_cube(std::vector<Triangle>* triangles);

}  // namespace tweenoid

#endif  // TWEENOID_CONVERT_NORMALIZE_H_
