// Small mesh files written out in the tests themselves, with the triangles
// an import must give for them.
#ifndef TWEENOID_TESTS_SUPPORT_MESH_FIXTURES_H_
#define TWEENOID_TESTS_SUPPORT_MESH_FIXTURES_H_

#include <string>
#include <vector>

#include "geometry/triangle_list.h"
#include "mesh/mesh_io.h"
#include "support/status_assertions.h"

namespace tweenoid {

// The unit cube as a modelling program writes it: shared vertices, one quad
// per side (wound outwards), and a line and a point that are not triangles.
inline const char kCubeObj[] =
    "# unit cube\n"
    "o cube\n"
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "v 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
    "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n"
    "l 1 7\n"
    "p 3\n";

// The cube's twelve triangles: each quad a b c d cut into a b c and a c d.
inline std::vector<Triangle> cube_triangles() {
  const float v[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                         {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  const int quads[6][4] = {{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, 6, 5},
                           {2, 3, 7, 6}, {3, 4, 8, 7}, {4, 1, 5, 8}};
  std::vector<Triangle> out;
  for (const auto& q : quads) {
    const int halves[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
    for (const auto& h : halves) {
      Triangle t;
      for (int k = 0; k < 9; ++k) t.c[k] = v[h[k / 3] - 1][k % 3];
      out.push_back(t);
    }
  }
  return out;
}

// The triangles of the file at `path` as the programs read them
// (load_object); a file that can't be read fails the test.
inline std::vector<Triangle> read_back(const std::string& path) {
  ImportedObject obj;
  EXPECT_TRUE(is_ok(load_object(path, &obj)));
  return obj.triangles;
}

}  // namespace tweenoid

#endif  // TWEENOID_TESTS_SUPPORT_MESH_FIXTURES_H_
