// Arithmetic in the 80-bit extended format (64-bit significand), as the
// linear morph needs it to reproduce the same last bits on every processor.
//
// Two implementations share one small interface:
//   HardExtended  wraps `long double` where that type is the x87 80-bit
//                 format (x86 and x86-64): platform/x87.h;
//   SoftExtended  does the same in integer arithmetic, for processors whose
//                 `long double` is something else (aarch64: IEEE quad, which
//                 gives other last bits) and for testing the first one:
//                 geometry/soft_extended.h, which states the contract.
// `Extended` names the one chosen at build time; the build option
// TWEENOID_SOFT_EXTENDED forces SoftExtended on x86. Below it, the linear
// morph's steps with Extended's results, computed faster.
#ifndef TWEENOID_PLATFORM_EXTENDED_H_
#define TWEENOID_PLATFORM_EXTENDED_H_

#include <cstdint>

#include "geometry/soft_extended.h"
#include "platform/x87.h"

namespace tweenoid {

#if TWEENOID_HAVE_X87 && !defined(TWEENOID_SOFT_EXTENDED)
using Extended = HardExtended;
#else
using Extended = SoftExtended;
#endif

// The linear morph's rounded steps with the results of Extended, to the
// last bit, computed in double precision wherever that gives them, which
// is nearly always, and with Extended where it may not. Double precision
// is exact or rounds once where these steps need it:
//   a − b of two floats, rounded to float: the difference is exact in
//     double unless one of them is below 2^−29 of the other, and then it
//     lies within that of a float, far from any halfway point;
//   d / n rounded to float, 1 <= n <= 32767: the quotient's binary digits
//     repeat with a period below 2^15, so no run of 28 equal digits, as a
//     double on a float's halfway point would need, occurs in an inexact
//     one;
//   c ± k × inc rounded to float, k <= 32767: the product is exact (39
//     bits); the sum, rounded to double, gives the extended result unless
//     it lies on a float's halfway point with a rounding error (found
//     exactly by the sum's error term), or is a tiny non-zero value below
//     the smallest normal float; those take Extended.
// Where double arithmetic is not plain IEEE double (FLT_EVAL_METHOD other
// than 0), Extended does it all.

// (a − b) rounded to float, as Extended::from_float(a) − from_float(b).
float extended_difference(float a, float b);

// d / n rounded to float, as Extended: d a float, 1 <= n <= 32767.
float extended_quotient(float d, int32_t n);

// c + k × inc (`add`) or c − k × inc rounded to float, as Extended with
// the product unrounded: 0 <= k <= 32767.
float extended_step(float c, int32_t k, float inc, bool add);

// A triangle's values for the steps below: three axes' arrays of four
// laid one after the other (x at 0 to 3, y at 4 to 7, z at 8 to 11), as
// the Morph state holds them, each array indexed by vertex 1 to 3 with
// element 0 neither used nor changed. The steps take them as three
// vectors of four from one place each, with no pointer per axis to load.
constexpr int kAxisBlock = 12;
struct StepBlocks {
  const float* c;
  const float* target;
  const float* inc;
  const int16_t* flag;
  float* out;
};

// Nine steps at once, each as extended_step gives it, and then held to a
// bound, as the linear morph holds a coordinate to its target: for every
// element i of the blocks but 0, 4 and 8, out[i] is r = c[i] + k × inc[i]
// where flag[i] is not 0 (and at most target[i]), else c[i] − k × inc[i]
// (and at least target[i]). With AVX2 where the processor has it; there,
// with a fused multiply-add in single precision (where the processor has
// one) for a triangle whose exact sums all fit in the extended
// significand, which rounds them once as the extended format does twice.
void extended_steps_held(const StepBlocks& b, int32_t k);

// The linear morph's increments of the nine, laid as above: out[i] is
// |c[i] − target[i]| / n, each step as extended_difference and
// extended_quotient give it (a negative zero difference stays as it is),
// 1 <= n <= 32767. With AVX2 where the processor has it, in single
// precision there: a float subtraction and division round once, and give
// the extended results for the same reasons as double precision does
// (an extended result on a float's halfway point would need 39 equal
// digits in a row).
void extended_increments(const StepBlocks& b, int32_t n);

}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_EXTENDED_H_
