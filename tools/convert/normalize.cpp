#include "convert/normalize.h"

#include <algorithm>

namespace tweenoid {

void normalize_to_unit_cube(std::vector<Triangle>* triangles) {
  if (triangles->empty()) return;
  float lo[3], hi[3];
  bounding_box(*triangles, lo, hi);
  // The new coordinate is ((x - lo) - (hi - x)) / extent in double
  // precision, where the difference of two floats never overflows. At the
  // ends of the largest axis the two differences are the extent itself (the
  // same operation on the same operands) and zero, so they come out as
  // exactly -1 and 1; every axis comes out exactly symmetric about 0.
  double extent = 0;
  for (int a = 0; a < 3; ++a) extent = std::max(extent, double{hi[a]} - lo[a]);
  const double divisor = extent > 0 ? extent : 1;  // a point: every difference is 0
  for (Triangle& t : *triangles) {
    for (int i = 0; i < 9; ++i) {
      const double x = t.c[i];
      const int a = i % 3;
      t.c[i] = static_cast<float>(((x - lo[a]) - (hi[a] - x)) / divisor);
    }
  }
}

}  // namespace tweenoid
