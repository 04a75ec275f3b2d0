// For tests only: the console's model read back, which the programs never
// do (they draw on it and the terminal shows it).
#ifndef TWEENOID_PLATFORM_CONSOLE_TEST_HELPER_H_
#define TWEENOID_PLATFORM_CONSOLE_TEST_HELPER_H_

#include "platform/console.h"

namespace tweenoid {

// The cell at column x, row y of the model (from 1, inside the screen),
// and its cursor.
const Cell& console_cell(int x, int y);
int console_cursor_x();
int console_cursor_y();

}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_CONSOLE_TEST_HELPER_H_
