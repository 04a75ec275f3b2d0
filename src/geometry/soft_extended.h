// Arithmetic in the 80-bit extended format (64-bit significand) done in
// integer arithmetic, for processors whose `long double` is something
// else (aarch64: IEEE quad, which gives other last bits) and for testing
// the x87 unit's (platform/x87.h) against; platform/extended.h chooses
// between the two. It needs nothing of the processor.
//
// Every operation rounds its exact result once to the 64-bit significand,
// to nearest with ties to even; to_float() then rounds to single precision,
// again to nearest with ties to even, with gradual underflow, signed zeros and
// overflow to infinity. Operands are finite: they come from finite floats and
// 32-bit integers, so within a handful of operations the exponent stays far
// inside the extended range and extended overflow or underflow never occurs.
// Dividing by zero is outside the contract.
#ifndef TWEENOID_GEOMETRY_SOFT_EXTENDED_H_
#define TWEENOID_GEOMETRY_SOFT_EXTENDED_H_

#include <cstdint>

namespace tweenoid {

// A value is sign × mant × 2^(exp − 63) with mant normalised to [2^63,
// 2^64), or zero (mant == 0) with its sign.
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

}  // namespace tweenoid

#endif  // TWEENOID_GEOMETRY_SOFT_EXTENDED_H_
