#include "morph_state.h"

namespace tweenoid {

MorphState morph{};

void reset_morph_state() { morph = MorphState{}; }

}  // namespace tweenoid
