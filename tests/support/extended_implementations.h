// The implementations of the extended arithmetic this build has, for the
// typed tests that run on each: the integer one everywhere, the x87 unit's
// where there is one.
#ifndef TWEENOID_TESTS_EXTENDED_IMPLEMENTATIONS_H_
#define TWEENOID_TESTS_EXTENDED_IMPLEMENTATIONS_H_

#include <gtest/gtest.h>

#include "platform/extended.h"

namespace tweenoid {

#if TWEENOID_HAVE_X87
using ExtendedImplementations = ::testing::Types<SoftExtended, HardExtended>;
#else
using ExtendedImplementations = ::testing::Types<SoftExtended>;
#endif

}  // namespace tweenoid

#endif  // TWEENOID_TESTS_EXTENDED_IMPLEMENTATIONS_H_
