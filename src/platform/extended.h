// Arithmetic in the 80-bit extended format (64-bit significand), as the
// linear morph needs it to reproduce the same last bits on every processor.
//
// Two implementations share one small interface:
//   HardExtended  wraps `long double` where that type is the x87 80-bit
//                 format (x86 and x86-64);
//   SoftExtended  does the same in integer arithmetic, for processors whose
//                 `long double` is something else (aarch64: IEEE quad, which
//                 gives other last bits) and for testing the first one.
// `Extended` names the one chosen at build time; the build option
// TWEENOID_SOFT_EXTENDED forces SoftExtended on x86.
//
// Every operation rounds its exact result once to the 64-bit significand,
// to nearest with ties to even; to_float() then rounds to single precision,
// again to nearest with ties to even, with gradual underflow, signed zeros and
// overflow to infinity. Operands are finite: they come from finite floats and
// 32-bit integers, so within a handful of operations the exponent stays far
// inside the extended range and extended overflow or underflow never occurs.
// Dividing by zero is outside the contract.
#ifndef TWEENOID_PLATFORM_EXTENDED_H_
#define TWEENOID_PLATFORM_EXTENDED_H_

#include <cfloat>
#include <cstdint>

#if LDBL_MANT_DIG == 64 && (defined(__i386__) || defined(__x86_64__))
#define TWEENOID_HAVE_X87 1
#else
#define TWEENOID_HAVE_X87 0
#endif

namespace tweenoid {

// Puts the x87 unit into 64-bit precision and round-to-nearest when it is
// not there already (Linux starts it so, but a library or a debugger may
// change it). Returns true when it had to change the control word. Does
// nothing, and returns false, on processors without the x87 unit.
bool ensure_extended_mode();

// The integer implementation. A value is sign × mant × 2^(exp − 63) with
// mant normalised to [2^63, 2^64), or zero (mant == 0) with its sign.
class SoftExtended {
 public:
  constexpr SoftExtended() = default;  // positive zero

  // Exact widening.
  static SoftExtended from_float(float f);
  static SoftExtended from_int(int32_t i);

  // Rounds to single precision (see the file comment).
  float to_float() const;

  friend SoftExtended operator+(SoftExtended a, SoftExtended b);
  friend SoftExtended operator-(SoftExtended a, SoftExtended b);
  friend SoftExtended operator*(SoftExtended a, SoftExtended b);
  friend SoftExtended operator/(SoftExtended a, SoftExtended b);
  // Numeric order: the two zeros are equal.
  friend bool operator<(SoftExtended a, SoftExtended b);

  // The raw fields, for comparing against the hardware format in tests.
  bool negative() const { return neg_; }
  int32_t exponent() const { return exp_; }
  uint64_t mantissa() const { return mant_; }

 private:
  constexpr SoftExtended(bool neg, int32_t exp, uint64_t mant)
      : neg_(neg), exp_(exp), mant_(mant) {}
  static SoftExtended add_signed(SoftExtended a, SoftExtended b);
  static SoftExtended round_pack(bool neg, int32_t exp, uint64_t hi, uint64_t lo);

  bool neg_ = false;
  int32_t exp_ = 0;
  uint64_t mant_ = 0;
};

#if TWEENOID_HAVE_X87
// The hardware implementation: each operator is one x87 instruction, which
// rounds to the 64-bit significand as long as the precision control says so
// (ensure_extended_mode). Converting to float is a rounding store.
class HardExtended {
 public:
  constexpr HardExtended() = default;  // positive zero

  static HardExtended from_float(float f) { return HardExtended(f); }
  static HardExtended from_int(int32_t i) { return HardExtended(i); }
  float to_float() const { return static_cast<float>(v_); }

  friend HardExtended operator+(HardExtended a, HardExtended b) {
    return HardExtended(a.v_ + b.v_);
  }
  friend HardExtended operator-(HardExtended a, HardExtended b) {
    return HardExtended(a.v_ - b.v_);
  }
  friend HardExtended operator*(HardExtended a, HardExtended b) {
    return HardExtended(a.v_ * b.v_);
  }
  friend HardExtended operator/(HardExtended a, HardExtended b) {
    return HardExtended(a.v_ / b.v_);
  }
  friend bool operator<(HardExtended a, HardExtended b) { return a.v_ < b.v_; }

  long double raw() const { return v_; }

 private:
  constexpr explicit HardExtended(long double v) : v_(v) {}
  long double v_ = 0.0L;
};
#endif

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

// Nine steps at once, each as extended_step gives it, and then held to a
// bound, as the linear morph holds a coordinate to its target: for three
// axes a = 0 to 2, elements v = 1 to 3 of arrays of four (element 0 is
// neither used nor changed), out[a][v] is r = c[a][v] + k × inc[a][v]
// where flag[a][v] is not 0 (and at most target[a][v]), else c[a][v] −
// k × inc[a][v] (and at least target[a][v]). With AVX2 where the
// processor has it.
struct StepAxes {
  const float* c[3];
  const float* target[3];
  const float* inc[3];
  const int16_t* flag[3];
  float* out[3];
};
void extended_steps_held(const StepAxes& axes, int32_t k);

// The linear morph's increments for three axes at once, elements 1 to 3
// of arrays of four as above: out[a][v] is |c[a][v] − target[a][v]| /
// n, each step as extended_difference and extended_quotient give it (a
// negative zero difference stays as it is), 1 <= n <= 32767. With AVX2
// where the processor has it.
void extended_increments(const StepAxes& axes, int32_t n);

}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_EXTENDED_H_
