#include "geometry/linear_morph.h"

#include <gtest/gtest.h>
#include <algorithm>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "geometry/morph_stages.h"
#include "morph_state_test_helper.h"
#include "platform/compiler_test_helper.h"
#include "support/extended_implementations.h"
#include "support/float_bits.h"

namespace tweenoid {
namespace {

// One coordinate through the three stages, with arithmetic E.
template <class E>
float morph_one(float c1, float c2, int32_t n, int32_t k) {
  if (k == 0) return c1;
  if (k == n) return c2;
  return morph_coordinate<E>(c1, c2, morph_flag(c1, c2), morph_increment<E>(c1, c2, n), k);
}

struct WorkedExample {
  float c1, c2;
  int32_t n, k;
  float expected;
};

// Hand-checked frames, including the halfway cases where the extended
// format (and not double or exact arithmetic) decides the last bit.
const WorkedExample kExamples[] = {
    {2.5f, -1.5f, 4, 0, 2.5f},
    {2.5f, -1.5f, 4, 1, 1.5f},
    {2.5f, -1.5f, 4, 2, 0.5f},
    {2.5f, -1.5f, 4, 3, -0.5f},
    {2.5f, -1.5f, 4, 4, -1.5f},
    {0.0f, 1.0f, 3, 1, 0.333333343f},
    {0.0f, 1.0f, 3, 2, 0.666666687f},
    {0.0f, 1.0f, 3, 3, 1.0f},
    {1.0f, 0.0f, 3, 1, 0.666666627f},
    {1.0f, 0.0f, 3, 2, 0.333333313f},
    {0.0f, 1.0f, 25, 5, 0.199999988f},
    {1.0e-20f, 1.0f, 25, 5, 0.200000003f},
    {1.0e-25f, 1.0f, 25, 5, 0.199999988f},
    {-0.0f, 0.0f, 5, 2, -0.0f},
    {-0.0f, 0.0f, 5, 0, -0.0f},
    {-0.0f, 0.0f, 5, 5, 0.0f},
    {-0.0f, -0.0f, 5, 0, -0.0f},
    {-0.0f, -0.0f, 5, 3, 0.0f},
    {-0.0f, -0.0f, 5, 5, -0.0f},
    {3.25f, 3.25f, 7, 4, 3.25f},
    {0.1f, 0.7f, 1, 0, 0.1f},
    {0.1f, 0.7f, 1, 1, 0.7f},
    // Frame N is the target itself: 9 × the increment 64.1444397 would
    // give 577.299927, which a frame shows as 577.2999.
    {0.0f, 577.3f, 9, 8, 513.155518f},
    {0.0f, 577.3f, 9, 9, 577.3f},
    // A subnormal increment rounded up would overshoot the target: 13 units
    // of 2^-149 over 8 frames step by 2 units, and frame 7 is held at 0.
    {13 * 1.40129846e-45f, 0.0f, 8, 6, 1.40129846e-45f},
    {13 * 1.40129846e-45f, 0.0f, 8, 7, 0.0f},
};

template <class E>
class LinearMorphTest : public ::testing::Test {};

TYPED_TEST_SUITE(LinearMorphTest, ExtendedImplementations);

TYPED_TEST(LinearMorphTest, WorkedExamples) {
  ensure_extended_mode();
  for (const WorkedExample& e : kExamples) {
    const float got = morph_one<TypeParam>(e.c1, e.c2, e.n, e.k);
    EXPECT_EQ(float_bits(got), float_bits(e.expected))
        << e.c1 << " to " << e.c2 << " over " << e.n << " at frame " << e.k << ": got " << got
        << ", want " << e.expected;
  }
}

TYPED_TEST(LinearMorphTest, IncrementIsTheRoundedMagnitude) {
  EXPECT_EQ(morph_increment<TypeParam>(2.5f, -1.5f, 4), 1.0f);
  EXPECT_EQ(morph_increment<TypeParam>(0.0f, 1.0f, 3), 0.333333343f);
  EXPECT_EQ(morph_increment<TypeParam>(0.0f, 1.0f, 25), 0.0399999991f);
  EXPECT_EQ(float_bits(morph_increment<TypeParam>(-0.0f, 0.0f, 3)), float_bits(-0.0f));
  EXPECT_EQ(morph_flag(1.0f, 0.0f), 0);
  EXPECT_EQ(morph_flag(0.0f, 1.0f), 1);
  EXPECT_EQ(morph_flag(-0.0f, 0.0f), 1);
}

// The worked examples through the stages, on all nine coordinates at
// once: the copies of the source and the target at frames 0 and N live
// there and not in the per-coordinate rules.
TEST(LinearMorphStagesTest, WorkedExamplesOnEveryCoordinate) {
  ensure_extended_mode();
  MorphState& m = morph;
  for (const WorkedExample& e : kExamples) {
    reset_morph_state();
    for (int v = 1; v <= 3; ++v) {
      m.x1[v] = m.y1[v] = m.z1[v] = e.c1;
      m.x2[v] = m.y2[v] = m.z2[v] = e.c2;
    }
    m.num_frames = static_cast<int16_t>(e.n);
    m.cur_frame = static_cast<int16_t>(e.k);
    function();
    increment();
    calculate();
    for (int v = 1; v <= 3; ++v) {
      for (float got : {m.x3[v], m.y3[v], m.z3[v]}) {
        EXPECT_EQ(float_bits(got), float_bits(e.expected))
            << e.c1 << " to " << e.c2 << " over " << e.n << " at frame " << e.k << ": got " << got
            << ", want " << e.expected;
      }
    }
  }
  reset_morph_state();
}

// Draws a morph case: a pair whose difference stays finite, a frame count
// and a frame, favouring the frames next to the ends.
struct Case {
  float c1, c2;
  int32_t n, k;
};

Case draw_case(FloatGen& gen) {
  Case c;
  for (;;) {
    c.c1 = gen.any();
    c.c2 = gen.partner(c.c1);
    if (std::isfinite(static_cast<float>(static_cast<double>(c.c1) - c.c2))) break;
  }
  switch (gen.pick(4)) {
    case 0:
      c.n = static_cast<int32_t>(gen.pick(8)) + 1;
      break;
    case 1:
      c.n = 32767 - static_cast<int32_t>(gen.pick(8));
      break;
    default:
      c.n = static_cast<int32_t>(gen.pick(32767)) + 1;
      break;
  }
  switch (gen.pick(4)) {
    case 0:
      c.k = 1;
      break;
    case 1:
      c.k = c.n - 1;
      break;
    default:
      c.k = static_cast<int32_t>(gen.pick(static_cast<uint32_t>(c.n) + 1));
      break;
  }
  return c;
}

constexpr int kRandomCases = 1000000;

#if TWEENOID_HAVE_X87
TEST(LinearMorphDifferentialTest, SoftwareMatchesTheX87UnitBitForBit) {
  ensure_extended_mode();
  FloatGen gen(20261222);
  for (int i = 0; i < kRandomCases; ++i) {
    const Case c = draw_case(gen);
    const float inc_s = morph_increment<SoftExtended>(c.c1, c.c2, c.n);
    const float inc_h = morph_increment<HardExtended>(c.c1, c.c2, c.n);
    ASSERT_EQ(float_bits(inc_s), float_bits(inc_h)) << c.c1 << " " << c.c2 << " /" << c.n;
    const int16_t flag = morph_flag(c.c1, c.c2);
    const float s = morph_coordinate<SoftExtended>(c.c1, c.c2, flag, inc_s, c.k);
    const float h = morph_coordinate<HardExtended>(c.c1, c.c2, flag, inc_h, c.k);
    ASSERT_EQ(float_bits(s), float_bits(h))
        << c.c1 << " to " << c.c2 << " over " << c.n << " at frame " << c.k;
  }
  RecordProperty("cases", kRandomCases);
}
#endif

// Pairs whose in-between sums lie on a float's halfway point: c1 and a
// multiple of the increment that together fit in 25 bits, the tiny
// sources of the worked examples, and sums at the bottom of the normal
// range, where the double path must hand over to the extended arithmetic.
Case draw_tie_case(FloatGen& gen, std::mt19937& rng) {
  Case c;
  c.n = static_cast<int32_t>(1 + rng() % 64);
  c.k = static_cast<int32_t>(1 + rng() % static_cast<uint32_t>(c.n));
  if (c.k == c.n) c.k = c.n > 1 ? c.n - 1 : 1;
  const int e = static_cast<int>(rng() % 40) - 20;
  switch (rng() % 4) {
    case 0:
      c.c1 = std::ldexp(static_cast<float>(rng() & 0xFFFFFF), e - 24);
      c.c2 = std::ldexp(static_cast<float>(rng() & 0xFFFFFF), e - 24 + static_cast<int>(rng() % 3));
      break;
    case 1:
      c.c1 = std::ldexp(1.0f, -static_cast<int>(rng() % 100) - 20);
      c.c2 = static_cast<float>(1 + rng() % 8);
      break;
    case 2:
      c.c1 = std::ldexp(static_cast<float>(rng() % 4096), -140);
      c.c2 = -std::ldexp(static_cast<float>(rng() % 4096), -136);
      break;
    default:
      c.c1 = gen.any();
      c.c2 = gen.partner(c.c1);
      break;
  }
  if (rng() % 2) std::swap(c.c1, c.c2);
  if (!std::isfinite(static_cast<float>(static_cast<double>(c.c1) - c.c2))) c.c2 = c.c1;
  return c;
}

// The double-precision steps the stages take, one by one and twelve at a
// time (with AVX2 where there is, and without), against the integer
// arithmetic and the x87 unit.
// One pair's increment, and its coordinate at a frame, through the stages'
// nine-at-once steps on their scalar path (the pair in element 1).
float increment_scalar(float c1, float c2, int32_t n) {
  float a[kAxisBlock] = {}, b[kAxisBlock] = {}, out[kAxisBlock] = {};
  a[1] = c1;
  b[1] = c2;
  allow_vector_paths(false);
  extended_increments({a, b, nullptr, nullptr, out}, n);
  allow_vector_paths(true);
  return out[1];
}

float coordinate_scalar(float c1, float c2, int16_t flag, float inc, int32_t k) {
  float a[kAxisBlock] = {}, b[kAxisBlock] = {}, incs[kAxisBlock] = {}, out[kAxisBlock] = {};
  int16_t flags[kAxisBlock] = {};
  a[1] = c1;
  b[1] = c2;
  incs[1] = inc;
  flags[1] = flag;
  allow_vector_paths(false);
  extended_steps_held({a, b, incs, flags, out}, k);
  allow_vector_paths(true);
  return out[1];
}

TEST(LinearMorphDifferentialTest, TheFastStepsGiveTheExtendedResults) {
  ensure_extended_mode();
  FloatGen gen(20261223);
  std::mt19937 rng(5);
  // Nine cases of one frame number in the elements 1 to 3 of three axes'
  // arrays laid one after the other, then all at once; each element 0
  // must keep what it holds.
  float c1[kAxisBlock] = {}, c2[kAxisBlock] = {}, inc[kAxisBlock] = {}, want[kAxisBlock] = {};
  int16_t flag[kAxisBlock] = {};
  const float kUnused[kAxisBlock] = {-7, 0, 0, 0, -8, 0, 0, 0, -9, 0, 0, 0};
  int32_t k = 1;
  for (int i = 0; i < kRandomCases; ++i) {
    const Case c = i % 2 ? draw_case(gen) : draw_tie_case(gen, rng);
    const float inc_soft = morph_increment<SoftExtended>(c.c1, c.c2, c.n);
    ASSERT_EQ(float_bits(increment_scalar(c.c1, c.c2, c.n)), float_bits(inc_soft))
        << c.c1 << " " << c.c2 << " /" << c.n;
    const int16_t f = morph_flag(c.c1, c.c2);
    const float soft = morph_coordinate<SoftExtended>(c.c1, c.c2, f, inc_soft, c.k);
#if TWEENOID_HAVE_X87
    ASSERT_EQ(float_bits(morph_coordinate<HardExtended>(c.c1, c.c2, f, inc_soft, c.k)),
              float_bits(soft));
#endif
    ASSERT_EQ(float_bits(coordinate_scalar(c.c1, c.c2, f, inc_soft, c.k)), float_bits(soft))
        << c.c1 << " to " << c.c2 << " over " << c.n << " at frame " << c.k;
    const int lane = i % 9, at = 4 * (lane / 3) + 1 + lane % 3;
    if (lane == 0) k = c.k;
    c1[at] = c.c1;
    c2[at] = c.c2;
    flag[at] = f;
    inc[at] = inc_soft;
    want[at] = morph_coordinate<SoftExtended>(c.c1, c.c2, f, inc_soft, k);
    if (lane == 8) {
      for (bool vector : {true, false}) {
        // The increments of the nine pairs, all at once.
        float incs[kAxisBlock];
        std::copy(kUnused, kUnused + kAxisBlock, incs);
        allow_vector_paths(vector);
        extended_increments({c1, c2, nullptr, nullptr, incs}, c.n);
        allow_vector_paths(true);
        for (int j = 0; j < kAxisBlock; ++j) {
          if (j % 4 == 0) {
            EXPECT_EQ(incs[j], kUnused[j]);
            continue;
          }
          ASSERT_EQ(float_bits(incs[j]),
                    float_bits(morph_increment<SoftExtended>(c1[j], c2[j], c.n)))
              << c1[j] << " " << c2[j] << " /" << c.n << (vector ? " (vector)" : "");
        }
      }
      for (bool vector : {true, false}) {
        float got[kAxisBlock];
        std::copy(kUnused, kUnused + kAxisBlock, got);
        allow_vector_paths(vector);
        extended_steps_held({c1, c2, inc, flag, got}, k);
        allow_vector_paths(true);
        for (int j = 0; j < kAxisBlock; ++j) {
          if (j % 4 == 0) {
            EXPECT_EQ(got[j], kUnused[j]);
            continue;
          }
          ASSERT_EQ(float_bits(got[j]), float_bits(want[j]))
              << c1[j] << " to " << c2[j] << " at frame " << k << (vector ? " (vector)" : "");
        }
      }
    }
  }
  for (const WorkedExample& e : kExamples) {
    if (e.k == 0 || e.k == e.n) continue;
    const float inc_fast = increment_scalar(e.c1, e.c2, e.n);
    EXPECT_EQ(float_bits(coordinate_scalar(e.c1, e.c2, morph_flag(e.c1, e.c2), inc_fast, e.k)),
              float_bits(e.expected))
        << e.c1 << " to " << e.c2 << " over " << e.n << " at frame " << e.k;
  }
}

// Steps where rounding once, straight from the exact c ± k × inc, would
// differ from the extended format's two roundings, or lie at the edge of
// where they agree: the vector steps take a fused multiply-add only where
// the exact value fits in the extended significand (the last places of c
// and inc at most 39 and 24 binades apart, or a zero), and the double
// precision steps elsewhere.
TEST(LinearMorphDifferentialTest, TheStepsKeepTheExtendedResultAtTheirEdges) {
  ensure_extended_mode();
  struct Step {
    float c, target, inc;
    int16_t flag;
    int32_t k;
  };
  const float kHalfwayProduct = 1.0f + std::ldexp(1.0f, -23);  // 3 × it lies on a halfway point
  std::vector<Step> steps = {
      // 3 × inc on a float's halfway point and c far below it: the extended
      // sum rounds c away and then ties to even, upwards; rounding once
      // would go down.
      {-std::ldexp(1.0f, -70), 100.0f, kHalfwayProduct, 1, 3},
      {std::ldexp(1.0f, -70), -100.0f, kHalfwayProduct, 0, 3},
      {-std::ldexp(1.0f, -149), 100.0f, kHalfwayProduct, 1, 3},
      // The same with c just below the extended format's half unit: the
      // nearest that rounding once gets wrong, 64 and 51 binades down.
      {-std::ldexp(1.0f, -64), 100.0f, kHalfwayProduct, 1, 3},
      {-std::ldexp(1.0f, -51), 1e6f, kHalfwayProduct, 1, 3 << 13},
      {std::ldexp(1.0f, -51), -1e6f, kHalfwayProduct, 0, 3 << 13},
      // Signed zeros.
      {-0.0f, 1.0f, 0.0f, 1, 5},
      {-0.0f, -1.0f, -0.0f, 0, 5},
      {0.0f, 1.0f, std::ldexp(1.0f, -149), 1, 32767},
      {-0.0f, -1.0f, std::ldexp(1.0f, -149), 0, 1},
      // Subnormal sources and increments, results at the bottom of the
      // normal range.
      {std::ldexp(3.0f, -140), 1.0f, std::ldexp(1.0f, -130), 1, 7},
      {std::ldexp(1.0f, -126), -1.0f, std::ldexp(5.0f, -149), 0, 32767},
  };
  // Around both edges of the agreement, with sums on and near halfway
  // points: c's last place a given number of binades above inc's.
  std::mt19937 rng(11);
  for (int gap = -30; gap <= 45; ++gap) {
    for (int i = 0; i < 40; ++i) {
      const int e = static_cast<int>(rng() % 40) - 20;
      const float inc = std::ldexp(static_cast<float>(0x800000 | (rng() & 0x7FFFFF)), e - 23);
      float c = std::ldexp(static_cast<float>(0x800000 | (rng() & 0x7FFFFF)), e + gap - 23);
      if (i % 4 == 0) c = std::ldexp(static_cast<float>(0x800000 | (rng() & 0xF)), e + gap - 23);
      if (rng() % 2) c = -c;
      const int16_t flag = static_cast<int16_t>(rng() % 2);
      steps.push_back({c, flag ? 1e30f : -1e30f, i % 3 == 0 ? kHalfwayProduct : inc, flag,
                       static_cast<int32_t>(1 + rng() % 32767)});
    }
  }
  // Each step in all nine places at once, so that every lane of the
  // vectors meets it.
  for (const Step& s : steps) {
    float c[kAxisBlock] = {}, target[kAxisBlock] = {}, inc[kAxisBlock] = {};
    int16_t flag[kAxisBlock] = {};
    const int32_t k = s.k;
    for (int at = 1; at < kAxisBlock; ++at) {
      if (at % 4 == 0) continue;
      c[at] = s.c;
      target[at] = s.target;
      inc[at] = s.inc;
      flag[at] = s.flag;
    }
    for (bool vector : {true, false}) {
      float got[kAxisBlock] = {};
      allow_vector_paths(vector);
      extended_steps_held({c, target, inc, flag, got}, k);
      allow_vector_paths(true);
      for (int at = 1; at < kAxisBlock; ++at) {
        if (at % 4 == 0) continue;
        const float want = morph_coordinate<SoftExtended>(c[at], target[at], flag[at], inc[at], k);
#if TWEENOID_HAVE_X87
        ASSERT_EQ(
            float_bits(morph_coordinate<HardExtended>(c[at], target[at], flag[at], inc[at], k)),
            float_bits(want));
#endif
        ASSERT_EQ(float_bits(got[at]), float_bits(want))
            << c[at] << (flag[at] ? " + " : " - ") << k << " x " << inc[at]
            << (vector ? " (vector)" : "");
      }
    }
  }
}

TEST(LinearMorphPropertyTest, InBetweenFramesLieBetweenSourceAndTarget) {
  ensure_extended_mode();
  FloatGen gen(7);
  for (int i = 0; i < kRandomCases; ++i) {
    const Case c = draw_case(gen);
    const float v = morph_one<Extended>(c.c1, c.c2, c.n, c.k);
    const float lo = std::fmin(c.c1, c.c2), hi = std::fmax(c.c1, c.c2);
    ASSERT_TRUE(v >= lo && v <= hi)
        << v << " outside " << c.c1 << " to " << c.c2 << " over " << c.n << " at frame " << c.k;
  }
}

}  // namespace
}  // namespace tweenoid
