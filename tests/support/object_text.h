// Triangle files made up in the tests: objects whose coordinates count up,
// so that every number tells which triangle and coordinate it is.
#ifndef TWEENOID_TESTS_OBJECT_TEXT_H_
#define TWEENOID_TESTS_OBJECT_TEXT_H_

#include <string>

namespace tweenoid {

// `triangles` triangles in the frame layout's shape (three lines of three
// numbers and an empty line each), the coordinates `start`, start + 1, ...
inline std::string object_text(int triangles, int start = 1) {
  std::string s;
  for (int t = 0; t < triangles; ++t) {
    for (int k = 0; k < 9; ++k) s += std::to_string(start + 9 * t + k) + (k % 3 == 2 ? "\n" : " ");
    s += "\n";
  }
  return s;
}

}  // namespace tweenoid

#endif  // TWEENOID_TESTS_OBJECT_TEXT_H_
