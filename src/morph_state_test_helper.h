// For tests only, which run many stages and runs in one process: the
// Morph state put back as at program start, which the program never needs.
#ifndef TWEENOID_MORPH_STATE_TEST_HELPER_H_
#define TWEENOID_MORPH_STATE_TEST_HELPER_H_

#include "morph_state.h"

namespace tweenoid {

// Returns this thread's state to zero, as at program start.
void reset_morph_state();

}  // namespace tweenoid

#endif  // TWEENOID_MORPH_STATE_TEST_HELPER_H_
