/*
 * Defines each thread's `morph` and the reset that assigns a zeroed MorphState.
 */
#include "morph_state.h"

#include "morph_state_test_helper.h"

namespace tweenoid {

TWEENOID_THREAD_LOCAL MorphState morph;

void reset_morph_state() { morph = MorphState{}; }

}  // namespace tweenoid
