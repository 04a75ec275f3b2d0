/*
 * Reads an up-axis name and turns triangles in place; the two turns undo each other, except that a
 * -0 may come back as +0.
 */
#include "mesh/up_axis.h"

namespace tweenoid {

bool parse_up_axis(std::string_view text, UpAxis* out) {
  if (text == "y" || text == "Y") {
    *out = UpAxis::kY;
  } else if (text == "z" || text == "Z") {
    *out = UpAxis::kZ;
  } else {
    // `*out` keeps its earlier value here.
    return false;
  }
  return true;
}

// 0 - v is -v for every value but a zero, which it keeps +0.
void turn_z_up_to_y_up(std::vector<Triangle>* triangles) {
  for (Triangle& t : *triangles) {
    for (int v = 0; v < 9; v += 3) {
      // Saved first, as the next line overwrites it: (1, 2, 3) becomes (1, 3, -2).
      const float y = t.c[v + 1];
      t.c[v + 1] = t.c[v + 2];
      t.c[v + 2] = 0.0f - y;
    }
  }
}

void turn_y_up_to_z_up(std::vector<Triangle>* triangles) {
  for (Triangle& t : *triangles) {
    for (int v = 0; v < 9; v += 3) {
      // Here (1, 3, -2) becomes (1, 2, 3).
      const float y = t.c[v + 1];
      t.c[v + 1] = 0.0f - t.c[v + 2];
      t.c[v + 2] = y;
    }
  }
}

}  // namespace tweenoid
