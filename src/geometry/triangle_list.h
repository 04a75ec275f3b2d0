// Whole objects in memory, for the programs beside the console tool that
// look at or convert a triangle file as a whole. Reading and writing go
// through the same number reader and frame layout as the frame loop.
#ifndef TWEENOID_GEOMETRY_TRIANGLE_LIST_H_
#define TWEENOID_GEOMETRY_TRIANGLE_LIST_H_

#include <string>
#include <vector>

#include "platform/text_stream.h"

namespace tweenoid {

// Nine coordinates in reading order: x, y, z of vertex 1, then 2, then 3.
struct Triangle {
  float c[9];
};

// Sets `n` to the cross product of the edges from the first vertex to the
// second and to the third, in double precision: the face normal, as long
// as twice the area, pointing to where the vertices run anticlockwise.
void face_normal(const Triangle& t, double n[3]);

// The box around every vertex of `triangles`, which hold at least one: the
// smallest and the largest coordinate on each axis.
void bounding_box(const std::vector<Triangle>& triangles, float lo[3], float hi[3]);

// Appends every triangle of `in` to `*out`, as the frame loop pairs them: a
// trailing incomplete triangle keeps the missing values of the one before
// (zeros when it is the first). An empty or blank file gives none. Returns
// false on a read or content error, which is recorded on `in`.
bool read_triangles(TextReader& in, std::vector<Triangle>* out);

// Appends the triangles to `*out` in the frame layout, as a frame file holds
// them.
void write_triangles(const std::vector<Triangle>& triangles, std::string* out);

}  // namespace tweenoid

#endif  // TWEENOID_GEOMETRY_TRIANGLE_LIST_H_
