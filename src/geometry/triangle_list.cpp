/*
 * Loads whole triangle files into memory, measures them and turns them back into text, leaving
 * number parsing and field layout to the shared triangle-file functions.
 */
#include "geometry/triangle_list.h"

#include <algorithm>

#include "geometry/triangle_file.h"

namespace tweenoid {

bool read_triangles(TextReader& in, std::vector<Triangle>* out) {
  Triangle t{};
  while (!in.eof()) {
    // A count of 0, as from blank text, adds nothing; bad content after four numbers still adds a
    // partly filled triangle before the loop ends.
    if (read_triangle_numbers(in, t.c, nullptr) > 0) out->push_back(t);
  }
  return in.failure() == TextReader::Failure::kNone;
}

void face_normal(const Triangle& t, double n[3]) {
  double e1[3], e2[3];
  for (int k = 0; k < 3; ++k) {
    // Widening before the subtraction keeps the difference of two huge coordinates from
    // overflowing a float.
    e1[k] = static_cast<double>(t.c[3 + k]) - t.c[k];
    e2[k] = static_cast<double>(t.c[6 + k]) - t.c[k];
  }
  n[0] = e1[1] * e2[2] - e1[2] * e2[1];
  n[1] = e1[2] * e2[0] - e1[0] * e2[2];
  n[2] = e1[0] * e2[1] - e1[1] * e2[0];
}

void bounding_box(const std::vector<Triangle>& triangles, float lo[3], float hi[3]) {
  for (int a = 0; a < 3; ++a) lo[a] = hi[a] = triangles[0].c[a];
  for (const Triangle& t : triangles) {
    for (int i = 0; i < 9; ++i) {
      // i % 3 is the axis: i = 7, the y of vertex 3, gives 1.
      lo[i % 3] = std::min(lo[i % 3], t.c[i]);
      hi[i % 3] = std::max(hi[i % 3], t.c[i]);
    }
  }
}

void write_triangles(const std::vector<Triangle>& triangles, std::string* out) {
  char buf[kTriangleTextMax];
  for (const Triangle& t : triangles) {
    const char* end = format_triangle(t.c, buf);
    out->append(buf, static_cast<size_t>(end - buf));
  }
}

}  // namespace tweenoid
