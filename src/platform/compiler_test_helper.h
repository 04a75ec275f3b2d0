// For tests only: the vector paths turned off, so that the plain paths
// every other processor takes are checked on this one too. The programs
// always take the vector paths where the processor has them.
#ifndef TWEENOID_PLATFORM_COMPILER_TEST_HELPER_H_
#define TWEENOID_PLATFORM_COMPILER_TEST_HELPER_H_

#include "platform/compiler.h"

namespace tweenoid {

// Lets processor_has_avx2() say yes (where the processor has AVX2) or
// makes it say no.
inline void allow_vector_paths(bool allowed) { g_vector_paths_allowed = allowed; }

}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_COMPILER_TEST_HELPER_H_
