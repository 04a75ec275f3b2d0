#include "geometry/triangle_list.h"

#include "geometry/triangle_file.h"

namespace tweenoid {

bool read_triangles(TextReader& in, std::vector<Triangle>* out) {
  Triangle t{};
  while (!in.eof()) {
    if (read_triangle_numbers(in, t.c, nullptr) > 0) out->push_back(t);
  }
  return in.failure() == TextReader::Failure::kNone;
}

void write_triangles(TextWriter& out, const std::vector<Triangle>& triangles) {
  char buf[kTriangleTextMax];
  for (const Triangle& t : triangles) {
    const char* end = format_triangle(t.c, buf);
    out.append(buf, static_cast<size_t>(end - buf));
  }
}

}  // namespace tweenoid
