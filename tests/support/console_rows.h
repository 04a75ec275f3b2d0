// The console's model read back in the tests, row by row.
#ifndef TWEENOID_TESTS_CONSOLE_ROWS_H_
#define TWEENOID_TESTS_CONSOLE_ROWS_H_

#include <string>

#include "platform/console_test_helper.h"

namespace tweenoid {

// The glyphs of row `y` (from 1) of the model, without its trailing blanks.
inline std::string console_row(int y) {
  std::string s;
  for (int x = 1; x <= kScreenColumns; ++x)
    s.push_back(static_cast<char>(console_cell(x, y).glyph));
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

}  // namespace tweenoid

#endif  // TWEENOID_TESTS_CONSOLE_ROWS_H_
