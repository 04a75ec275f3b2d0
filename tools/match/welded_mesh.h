// A triangle list as distinct points and the corners that use them: the
// vertices that are one point in an object (shared by neighbouring
// triangles) become one entry, so that moving each distinct point once
// moves every copy of it alike and a closed object stays closed.
//
// Points are the same when their coordinates are equal as numbers: -0 and
// +0 are one point, nothing is joined that merely lies close. The welding
// is a hash table of the coordinates' bits, written by hand because it is
// the one step over every corner (three million of them for a million
// triangles) and needs no more than a flat array.
#ifndef TWEENOID_MATCH_WELDED_MESH_H_
#define TWEENOID_MATCH_WELDED_MESH_H_

#include <cstdint>
#include <vector>

#include "geometry/triangle_list.h"

namespace tweenoid {

struct Point {
  float x, y, z;
};

struct WeldedMesh {
  std::vector<Point> points;      // distinct positions, in the order of their first corner
  std::vector<uint32_t> corners;  // three per triangle, in triangle order: indices into points
};

// The most triangles a welded mesh holds: every corner index fits 32 bits.
constexpr uint64_t kMaxWeldedTriangles = (uint64_t{1} << 32) / 3 - 1;

// Welds `triangles` (at most kMaxWeldedTriangles of them).
WeldedMesh weld(const std::vector<Triangle>& triangles);

// The triangles of `mesh` with point i placed at moved[i] (a list as long
// as mesh.points), in the mesh's triangle order.
std::vector<Triangle> unweld(const WeldedMesh& mesh, const std::vector<Point>& moved);

}  // namespace tweenoid

#endif  // TWEENOID_MATCH_WELDED_MESH_H_
