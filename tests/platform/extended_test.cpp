#include "platform/extended.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "support/extended_implementations.h"
#include "support/float_bits.h"

namespace tweenoid {
namespace {

template <class E>
class ExtendedTest : public ::testing::Test {};

TYPED_TEST_SUITE(ExtendedTest, ExtendedImplementations);

TYPED_TEST(ExtendedTest, WideningAndNarrowingAreExact) {
  using E = TypeParam;
  FloatGen gen(1);
  for (int i = 0; i < 100000; ++i) {
    const float f = gen.any();
    ASSERT_EQ(float_bits(E::from_float(f).to_float()), float_bits(f)) << f;
  }
  EXPECT_EQ(E::from_int(-32768).to_float(), -32768.0f);
  EXPECT_EQ(E::from_int(16777217).to_float(), 16777216.0f);  // tie to even
  EXPECT_EQ(E::from_int(16777219).to_float(), 16777220.0f);  // tie to even, upward
}

TYPED_TEST(ExtendedTest, RoundsToSingleAtTheEdgesOfTheRange) {
  using E = TypeParam;
  const float min_sub = std::numeric_limits<float>::denorm_min();
  const E two = E::from_int(2);
  struct Case {
    E value;
    float expected;
  } cases[] = {
      {E::from_float(min_sub) / two, 0.0f},                                  // tie to even: 0
      {E::from_float(-min_sub) / two, -0.0f},                                // keeps its sign
      {E::from_float(min_sub) * E::from_int(3) / two, 2 * min_sub},          // tie to even: 2
      {E::from_float(min_sub) / E::from_int(3), 0.0f},                       // below half
      {E::from_float(min_sub) * E::from_int(2) / E::from_int(3), min_sub},   // above half
      {E::from_float(FLT_MIN) - E::from_float(min_sub), FLT_MIN - min_sub},  // largest subnormal
      {E::from_float(FLT_MAX) + E::from_float(std::ldexp(1.0f, 103)), INFINITY},  // tie rounds up
      {E::from_float(FLT_MAX) + E::from_float(std::ldexp(1.0f, 102)), FLT_MAX},   // below the tie
      {E::from_float(-FLT_MAX) - E::from_float(FLT_MAX), -INFINITY},
      {E::from_float(1.0f) / E::from_int(3), 0.333333343f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(float_bits(c.value.to_float()), float_bits(c.expected)) << c.expected;
  }
}

TYPED_TEST(ExtendedTest, SignedZeros) {
  using E = TypeParam;
  const E pz = E::from_float(0.0f), nz = E::from_float(-0.0f), one = E::from_float(1.0f);
  struct Case {
    E value;
    bool negative;
  } cases[] = {
      {nz - pz, true},
      {nz - nz, false},
      {pz - nz, false},
      {nz + nz, true},
      {nz + pz, false},
      {one - one, false},
      {nz * E::from_float(-1.0f), false},
      {nz / E::from_int(7), true},
      {E::from_int(0) * E::from_float(-2.0f), true},
  };
  for (const Case& c : cases) {
    const float f = c.value.to_float();
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(std::signbit(f), c.negative);
  }
  EXPECT_FALSE(nz < pz);
  EXPECT_FALSE(pz < nz);
  EXPECT_TRUE(E::from_float(-1e-30f) < nz);
  EXPECT_TRUE(nz < E::from_float(1e-30f));
}

#if TWEENOID_HAVE_X87
// The software implementation rounds every operation exactly as the x87
// unit does: compare the full 80-bit results, not only their floats. A
// difference is told once, with the operation and its operands, and ends
// the test (ASSERT_TRUE(same_result(...))).
::testing::AssertionResult same_result(const SoftExtended& s, const HardExtended& h, const char* op,
                                       float a, float b) {
  // The value's bytes are those of its one member, the long double.
  static_assert(sizeof(HardExtended) == sizeof(long double), "a long double and nothing else");
  unsigned char bytes[sizeof h];
  std::memcpy(bytes, &h, sizeof h);
  uint64_t mant;
  std::memcpy(&mant, bytes, 8);
  const int sign_exp = bytes[8] | (bytes[9] << 8);
  const bool neg = (sign_exp & 0x8000) != 0;
  const int exp = (sign_exp & 0x7FFF) - 16383;
  if (s.negative() == neg && s.mantissa() == mant && (mant == 0 || s.exponent() == exp)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << op << " " << a << " " << b << ": software sign " << s.negative() << " mantissa "
         << s.mantissa() << " exponent " << s.exponent() << ", x87 sign " << neg << " mantissa "
         << mant << " exponent " << exp;
}

TEST(ExtendedDifferentialTest, EveryOperationMatchesTheX87Unit) {
  ensure_extended_mode();
  FloatGen gen(2);
  for (int i = 0; i < 300000; ++i) {
    const float a = gen.any();
    const float b = gen.partner(a);
    const auto sa = SoftExtended::from_float(a), sb = SoftExtended::from_float(b);
    const auto ha = HardExtended::from_float(a), hb = HardExtended::from_float(b);
    ASSERT_TRUE(same_result(sa + sb, ha + hb, "+", a, b));
    ASSERT_TRUE(same_result(sa - sb, ha - hb, "-", a, b));
    ASSERT_TRUE(same_result(sa * sb, ha * hb, "*", a, b));
    if (b != 0.0f) {
      ASSERT_TRUE(same_result(sa / sb, ha / hb, "/", a, b));
    }
    // Chains as the morph uses them: a rounded quotient times an integer,
    // added to a float.
    const int32_t n = static_cast<int32_t>(gen.pick(32767)) + 1;
    const auto sq = (sa / SoftExtended::from_int(n)) * SoftExtended::from_int(n - 1) + sb;
    const auto hq = (ha / HardExtended::from_int(n)) * HardExtended::from_int(n - 1) + hb;
    ASSERT_TRUE(same_result(sq, hq, "chain", a, b));
    ASSERT_EQ(float_bits(sq.to_float()), float_bits(hq.to_float())) << a << " " << b;
    ASSERT_EQ(sa < sb, ha < hb) << a << " " << b;
  }
}
#endif

}  // namespace
}  // namespace tweenoid
