#include "platform/extended.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TWEENOID_HAVE_AVX2_STEPS 1
#else
#define TWEENOID_HAVE_AVX2_STEPS 0
#endif

#include <cfloat>
#include <cmath>
#include <cstring>

#include "platform/compiler.h"

namespace tweenoid {

#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
#define TWEENOID_PLAIN_DOUBLE 1
#else
#define TWEENOID_PLAIN_DOUBLE 0
#endif

float extended_difference(float a, float b) {
#if TWEENOID_PLAIN_DOUBLE
  return static_cast<float>(static_cast<double>(a) - static_cast<double>(b));
#else
  return (Extended::from_float(a) - Extended::from_float(b)).to_float();
#endif
}

float extended_quotient(float d, int32_t n) {
#if TWEENOID_PLAIN_DOUBLE
  return static_cast<float>(static_cast<double>(d) / static_cast<double>(n));
#else
  return (Extended::from_float(d) / Extended::from_int(n)).to_float();
#endif
}

namespace {

// A double whose 29 bits below a float's significand are exactly one half
// of the float's last place.
constexpr uint64_t kBelowFloatMask = (uint64_t{1} << 29) - 1;
constexpr uint64_t kHalfwayBits = uint64_t{1} << 28;

float extended_step_slow(float c, int32_t k, float inc, bool add) {
  const Extended p = Extended::from_int(k) * Extended::from_float(inc);
  const Extended e = Extended::from_float(c);
  return (add ? e + p : e - p).to_float();
}

}  // namespace

float extended_step(float c, int32_t k, float inc, bool add) {
#if TWEENOID_PLAIN_DOUBLE
  const double a = static_cast<double>(c);
  const double p = static_cast<double>(k) * static_cast<double>(inc);  // exact
  // −p for a step down, by its sign bit: the direction is as random as
  // the coordinates, and no branch should guess it.
  uint64_t p_bits;
  std::memcpy(&p_bits, &p, sizeof p_bits);
  p_bits ^= static_cast<uint64_t>(!add) << 63;
  double b;
  std::memcpy(&b, &p_bits, sizeof b);
  const double s = a + b;
  // Two-sum's error term, always: sums on a float's halfway point are
  // common (c plus a power of two times the increment often fits in 25
  // bits), and a branch on them would be a guess.
  const double bb = s - a;
  const double error = (a - (s - bb)) + (b - bb);
  uint64_t bits;
  std::memcpy(&bits, &s, sizeof bits);
  const bool halfway_inexact = ((bits & kBelowFloatMask) == kHalfwayBits) & (error != 0);
  const bool tiny = (std::fabs(s) < static_cast<double>(FLT_MIN)) & (s != 0);
  if (TWEENOID_UNLIKELY(halfway_inexact | tiny)) return extended_step_slow(c, k, inc, add);
  return static_cast<float>(s);
#else
  return extended_step_slow(c, k, inc, add);
#endif
}

namespace {

#if TWEENOID_PLAIN_DOUBLE && TWEENOID_HAVE_AVX2_STEPS
// extended_step on the four elements of an axis at a time (element 0 goes
// along and is dropped): the same double arithmetic, the same halfway and
// tiny tests, and the elements they catch done again one by one; then the
// hold, by the direction, without a branch. Every load reads what one
// store wrote, so that no load waits for stores to be merged.
__attribute__((target("avx2"))) void steps_avx2(const StepBlocks& blocks, int32_t k) {
  // A copy, so that the stores through out, which could alias the
  // pointers in *blocks as far as the compiler knows, do not make it load
  // them again for every axis.
  const StepBlocks b = blocks;
  const __m256d kk = _mm256_set1_pd(static_cast<double>(k));
  const __m256d kSign = _mm256_set1_pd(-0.0);
  const __m256i kMask = _mm256_set1_epi64x(static_cast<int64_t>(kBelowFloatMask));
  const __m256i kHalf = _mm256_set1_epi64x(static_cast<int64_t>(kHalfwayBits));
  const __m256d kAbs = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
  const __m256d kTiny = _mm256_set1_pd(static_cast<double>(FLT_MIN));
  const __m256d kZero = _mm256_setzero_pd();
  int slow = 0;
  for (int g = 0; g < 3; ++g) {
    const __m256d a = _mm256_cvtps_pd(_mm_loadu_ps(b.c + 4 * g));
    const __m256d p = _mm256_mul_pd(kk, _mm256_cvtps_pd(_mm_loadu_ps(b.inc + 4 * g)));  // exact
    const __m128i down16 = _mm_cmpeq_epi16(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b.flag + 4 * g)), _mm_setzero_si128());
    const __m256d down = _mm256_castsi256_pd(_mm256_cvtepi16_epi64(down16));
    const __m256d q = _mm256_xor_pd(p, _mm256_and_pd(down, kSign));
    const __m256d s = _mm256_add_pd(a, q);
    const __m256d qq = _mm256_sub_pd(s, a);
    const __m256d error =
        _mm256_add_pd(_mm256_sub_pd(a, _mm256_sub_pd(s, qq)), _mm256_sub_pd(q, qq));
    const __m256d halfway = _mm256_castsi256_pd(
        _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_castpd_si256(s), kMask), kHalf));
    const __m256d inexact = _mm256_cmp_pd(error, kZero, _CMP_NEQ_UQ);
    const __m256d tiny = _mm256_and_pd(_mm256_cmp_pd(_mm256_and_pd(s, kAbs), kTiny, _CMP_LT_OQ),
                                       _mm256_cmp_pd(s, kZero, _CMP_NEQ_UQ));
    slow |= (_mm256_movemask_pd(_mm256_or_pd(_mm256_and_pd(halfway, inexact), tiny)) & 0xE)
            << (4 * g);
    // The hold, in registers: up, beyond when r > t; down, when r < t.
    const __m128 r = _mm256_cvtpd_ps(s);
    const __m128 t = _mm_loadu_ps(b.target + 4 * g);
    const __m128 down4 = _mm_castsi128_ps(_mm_cvtepi16_epi32(down16));
    const __m128 beyond =
        _mm_or_ps(_mm_andnot_ps(down4, _mm_cmpgt_ps(r, t)), _mm_and_ps(down4, _mm_cmplt_ps(r, t)));
    // Element 0 keeps what it holds.
    const __m128 held = _mm_blendv_ps(r, t, beyond);
    _mm_storeu_ps(b.out + 4 * g, _mm_blend_ps(held, _mm_loadu_ps(b.out + 4 * g), 1));
  }
  if (TWEENOID_UNLIKELY(slow != 0)) {
    for (int i = 1; i < kAxisBlock; ++i) {
      if ((slow & (1 << i)) == 0) continue;
      const bool up = b.flag[i] != 0;
      const float r = extended_step_slow(b.c[i], k, b.inc[i], up);
      const float t = b.target[i];
      b.out[i] = (up ? r > t : r < t) ? t : r;
    }
  }
}

// The steps in single precision with a fused multiply-add, eight and four
// elements at a time, where that gives the extended result: c ± k × inc
// is then rounded once, straight from the exact value, and the extended
// format rounds the same value twice, first to 64 bits, which is exact
// when the value fits in 64 bits. It does when the exponent of c's last
// place lies at most 39 above inc's (the product, 39 bits at most, has
// inc's last place) and at most 24 below it, and when c or inc is zero.
// Returns false, having changed nothing, when an element is outside that:
// the caller takes the double precision steps then. (The build keeps the
// compiler from fusing products and sums anywhere, as that changes last
// bits in general; this one is fused on purpose, where it cannot.)
constexpr int kExponentAboveMax = 39, kExponentBelowMax = 24;

// The exponent of a float's last place, biased (1 for the subnormals, as
// for the smallest normal binade), or 0 for a zero of either sign.
__attribute__((target("avx2"))) inline __m256i last_place(__m256 v) {
  const __m256i bits = _mm256_and_si256(_mm256_castps_si256(v), _mm256_set1_epi32(0x7FFFFFFF));
  const __m256i e = _mm256_max_epi32(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(1));
  return _mm256_andnot_si256(_mm256_cmpeq_epi32(bits, _mm256_setzero_si256()), e);
}

__attribute__((target("avx2,fma"))) bool steps_fma(const StepBlocks& blocks, int32_t k) {
  const StepBlocks b = blocks;
  // x and y in one vector of eight; z in the low half of another, its
  // high half a copy that is neither checked nor stored.
  const __m256 c[2] = {_mm256_loadu_ps(b.c),
                       _mm256_broadcast_ps(reinterpret_cast<const __m128*>(b.c + 8))};
  const __m256 inc[2] = {_mm256_loadu_ps(b.inc),
                         _mm256_broadcast_ps(reinterpret_cast<const __m128*>(b.inc + 8))};
  // Unsafe: an element whose last places lie too far apart, and neither
  // c nor inc is zero.
  int unsafe = 0;
  for (int h = 0; h < 2; ++h) {
    const __m256i ec = last_place(c[h]), ei = last_place(inc[h]);
    const __m256i gap = _mm256_sub_epi32(ec, ei);
    const __m256i far =
        _mm256_or_si256(_mm256_cmpgt_epi32(gap, _mm256_set1_epi32(kExponentAboveMax)),
                        _mm256_cmpgt_epi32(_mm256_set1_epi32(-kExponentBelowMax), gap));
    const __m256i zero = _mm256_cmpeq_epi32(_mm256_min_epu32(ec, ei), _mm256_setzero_si256());
    unsafe |= _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(zero, far))) << (8 * h);
  }
  // Elements 0 of each axis are not steps.
  constexpr int kSteps = 0x0EEE;
  if (unsafe & kSteps) return false;
  const __m128i flags8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.flag));
  int64_t flags_z;
  std::memcpy(&flags_z, b.flag + 8, sizeof flags_z);
  const __m128i flags[2] = {flags8, _mm_set1_epi64x(flags_z)};
  const __m256 kk = _mm256_set1_ps(static_cast<float>(k));  // exact: k < 2^15
  const __m256 kSign = _mm256_set1_ps(-0.0f);
  float* const out[2] = {b.out, b.out + 8};
  const float* const target[2] = {b.target, b.target + 8};
  for (int h = 0; h < 2; ++h) {
    const __m256 down =
        _mm256_castsi256_ps(_mm256_cvtepi16_epi32(_mm_cmpeq_epi16(flags[h], _mm_setzero_si128())));
    // −k × inc for a step down, by the sign bit: c − k × inc is c + k × −inc.
    const __m256 r = _mm256_fmadd_ps(kk, _mm256_xor_ps(inc[h], _mm256_and_ps(down, kSign)), c[h]);
    const __m256 t = h == 0 ? _mm256_loadu_ps(target[0])
                            : _mm256_broadcast_ps(reinterpret_cast<const __m128*>(target[1]));
    // The hold: up, beyond when r > t; down, when r < t.
    const __m256 beyond = _mm256_or_ps(_mm256_andnot_ps(down, _mm256_cmp_ps(r, t, _CMP_GT_OQ)),
                                       _mm256_and_ps(down, _mm256_cmp_ps(r, t, _CMP_LT_OQ)));
    const __m256 held = _mm256_blendv_ps(r, t, beyond);
    if (h == 0) {
      _mm256_storeu_ps(out[0], _mm256_blend_ps(held, _mm256_loadu_ps(out[0]), 0x11));
    } else {
      _mm_storeu_ps(out[1], _mm_blend_ps(_mm256_castps256_ps128(held), _mm_loadu_ps(out[1]), 1));
    }
  }
  return true;
}

// The increments, in single precision, eight elements and four at a time:
// a float subtraction and a float division round once what the extended
// format rounds twice, and the two agree for the reasons the double
// precision path does (the extended difference is exact or far from a
// halfway point; an inexact quotient has no run of 39 equal binary
// digits, as an extended result on a float's halfway point would need).
__attribute__((target("avx2"))) void increments_avx2(const StepBlocks& b, int32_t n) {
  const __m256 kn = _mm256_set1_ps(static_cast<float>(n));  // exact: n < 2^15
  const __m256 kSign = _mm256_set1_ps(-0.0f);
  const __m256 kZero = _mm256_setzero_ps();
  // Strictly below zero: −0 keeps its sign.
  __m256 d = _mm256_sub_ps(_mm256_loadu_ps(b.c), _mm256_loadu_ps(b.target));
  d = _mm256_xor_ps(d, _mm256_and_ps(_mm256_cmp_ps(d, kZero, _CMP_LT_OQ), kSign));
  // Elements 0 of x and y keep what they hold.
  _mm256_storeu_ps(b.out, _mm256_blend_ps(_mm256_div_ps(d, kn), _mm256_loadu_ps(b.out), 0x11));
  __m128 dz = _mm_sub_ps(_mm_loadu_ps(b.c + 8), _mm_loadu_ps(b.target + 8));
  dz = _mm_xor_ps(dz, _mm_and_ps(_mm_cmplt_ps(dz, _mm256_castps256_ps128(kZero)),
                                 _mm256_castps256_ps128(kSign)));
  _mm_storeu_ps(b.out + 8, _mm_blend_ps(_mm_div_ps(dz, _mm256_castps256_ps128(kn)),
                                        _mm_loadu_ps(b.out + 8), 1));
}
#endif

// Element i of a block is an axis's element 0 when i is a multiple of four.
bool unused_element(int i) { return i % 4 == 0; }

}  // namespace

void extended_increments(const StepBlocks& b, int32_t n) {
#if TWEENOID_PLAIN_DOUBLE && TWEENOID_HAVE_AVX2_STEPS
  if (processor_has_avx2()) {
    increments_avx2(b, n);
    return;
  }
#endif
  for (int i = 1; i < kAxisBlock; ++i) {
    if (unused_element(i)) continue;
    float d = extended_difference(b.c[i], b.target[i]);
    if (d < 0.0f) d = -d;
    b.out[i] = extended_quotient(d, n);
  }
}

void extended_steps_held(const StepBlocks& b, int32_t k) {
#if TWEENOID_PLAIN_DOUBLE && TWEENOID_HAVE_AVX2_STEPS
  if (processor_has_avx2()) {
    static const bool has_fma = __builtin_cpu_supports("fma");
    if (has_fma && steps_fma(b, k)) return;
    steps_avx2(b, k);
    return;
  }
#endif
  for (int i = 1; i < kAxisBlock; ++i) {
    if (unused_element(i)) continue;
    const bool up = b.flag[i] != 0;
    const float r = extended_step(b.c[i], k, b.inc[i], up);
    const float t = b.target[i];
    b.out[i] = (up ? r > t : r < t) ? t : r;
  }
}

}  // namespace tweenoid
