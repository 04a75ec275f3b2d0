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

namespace {

// x87 control word fields.
constexpr uint16_t kPrecisionMask = 0x0300;
constexpr uint16_t kPrecision64 = 0x0300;  // 64-bit significand
constexpr uint16_t kRoundingMask = 0x0C00;
constexpr uint16_t kRoundNearest = 0x0000;

constexpr int kFloatMantBits = 23;  // stored fraction bits of a float
constexpr int kFloatBias = 127;
constexpr int kFloatMinExp = -126;  // exponent of the smallest normal float
constexpr int kFloatMaxExp = 127;
constexpr int kFloatSubnormalShift = 86;  // 149 - 63: from mant×2^(exp−63) to units of 2^−149
constexpr uint64_t kTopBit = uint64_t{1} << 63;

// A 128-bit unsigned value as two words, for exact products, aligned
// addends and long quotients; portable to processors without __int128.
struct Wide {
  uint64_t hi;
  uint64_t lo;
};

Wide multiply(uint64_t a, uint64_t b) {
  const uint64_t a_lo = a & 0xFFFFFFFFu, a_hi = a >> 32;
  const uint64_t b_lo = b & 0xFFFFFFFFu, b_hi = b >> 32;
  const uint64_t ll = a_lo * b_lo, lh = a_lo * b_hi, hl = a_hi * b_lo, hh = a_hi * b_hi;
  const uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
  return {hh + (lh >> 32) + (hl >> 32) + (mid >> 32), (mid << 32) | (ll & 0xFFFFFFFFu)};
}

// mant placed at the top of a 128-bit field and shifted right by `shift`;
// bits shifted out of the field are folded into its lowest bit ("sticky"),
// which lies far enough below the rounding position never to be mistaken
// for a tie.
Wide shift_right_sticky(uint64_t mant, int shift) {
  if (shift == 0) return {mant, 0};
  if (shift < 64) return {mant >> shift, mant << (64 - shift)};
  if (shift == 64) return {0, mant};
  if (shift < 128) {
    const int s = shift - 64;
    const uint64_t lost = mant & ((uint64_t{1} << s) - 1);
    return {0, (mant >> s) | (lost != 0)};
  }
  return {0, mant != 0};
}

}  // namespace

bool ensure_extended_mode() {
#if TWEENOID_HAVE_X87
  uint16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  const uint16_t wanted = static_cast<uint16_t>((cw & ~(kPrecisionMask | kRoundingMask)) |
                                                kPrecision64 | kRoundNearest);
  if (cw == wanted) return false;
  __asm__ volatile("fldcw %0" : : "m"(wanted));
  return true;
#else
  return false;
#endif
}

SoftExtended SoftExtended::from_float(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  const bool neg = (bits >> 31) != 0;
  const int biased = static_cast<int>((bits >> kFloatMantBits) & 0xFF);
  const uint64_t frac = bits & ((1u << kFloatMantBits) - 1);
  if (biased == 0) {
    if (frac == 0) return SoftExtended(neg, 0, 0);
    const int lz = count_leading_zeros(frac);  // subnormal: frac × 2^−149
    return SoftExtended(neg, -kFloatSubnormalShift - lz, frac << lz);
  }
  return SoftExtended(neg, biased - kFloatBias, (frac | (1u << kFloatMantBits)) << 40);
}

SoftExtended SoftExtended::from_int(int32_t i) {
  if (i == 0) return SoftExtended();
  const bool neg = i < 0;
  const uint64_t mag =
      neg ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(i)) : static_cast<uint64_t>(i);
  const int lz = count_leading_zeros(mag);
  return SoftExtended(neg, 63 - lz, mag << lz);
}

// value = (hi:lo) × 2^(exp − 127); rounds to a 64-bit significand, to
// nearest with ties to even.
SoftExtended SoftExtended::round_pack(bool neg, int32_t exp, uint64_t hi, uint64_t lo) {
  if (hi == 0 && lo == 0) return SoftExtended(neg, 0, 0);
  int shift = hi != 0 ? count_leading_zeros(hi) : 64 + count_leading_zeros(lo);
  if (shift >= 64) {
    hi = lo << (shift - 64);
    lo = 0;
  } else if (shift > 0) {
    hi = (hi << shift) | (lo >> (64 - shift));
    lo <<= shift;
  }
  exp -= shift;
  const bool guard = (lo & kTopBit) != 0;
  const bool rest = (lo << 1) != 0;
  if (guard && (rest || (hi & 1))) {
    ++hi;
    if (hi == 0) {  // carried out of the significand: 1.111…1 + ulp = 2
      hi = kTopBit;
      ++exp;
    }
  }
  return SoftExtended(neg, exp, hi);
}

SoftExtended SoftExtended::add_signed(SoftExtended a, SoftExtended b) {
  if (b.mant_ == 0) {
    // x + 0 is x, and −0 + −0 is −0, but +0 + −0 is +0 under round to nearest.
    if (a.mant_ == 0) return SoftExtended(a.neg_ && b.neg_, 0, 0);
    return a;
  }
  if (a.mant_ == 0) return b;
  // Order by magnitude so that a is the larger.
  if (a.exp_ < b.exp_ || (a.exp_ == b.exp_ && a.mant_ < b.mant_)) {
    const SoftExtended t = a;
    a = b;
    b = t;
  }
  const Wide bw = shift_right_sticky(b.mant_, a.exp_ - b.exp_);
  if (a.neg_ == b.neg_) {
    uint64_t lo = bw.lo;
    uint64_t hi = a.mant_ + bw.hi;
    const bool carry = hi < a.mant_;
    if (carry) {  // the sum reached 2^64: shift right one, keeping the sticky bit
      lo = (lo >> 1) | (lo & 1) | (hi << 63);
      hi = (hi >> 1) | kTopBit;
      return round_pack(a.neg_, a.exp_ + 1, hi, lo);
    }
    return round_pack(a.neg_, a.exp_, hi, lo);
  }
  // Magnitudes subtract: a ≥ b, so the result has a's sign; exact
  // cancellation gives +0 under round to nearest.
  const uint64_t lo = 0 - bw.lo;
  const uint64_t hi = a.mant_ - bw.hi - (bw.lo != 0);
  if (hi == 0 && lo == 0) return SoftExtended();
  return round_pack(a.neg_, a.exp_, hi, lo);
}

SoftExtended operator+(SoftExtended a, SoftExtended b) { return SoftExtended::add_signed(a, b); }

SoftExtended operator-(SoftExtended a, SoftExtended b) {
  b.neg_ = !b.neg_;
  return SoftExtended::add_signed(a, b);
}

SoftExtended operator*(SoftExtended a, SoftExtended b) {
  const bool neg = a.neg_ != b.neg_;
  if (a.mant_ == 0 || b.mant_ == 0) return SoftExtended(neg, 0, 0);
  const Wide p = multiply(a.mant_, b.mant_);  // in [2^126, 2^128)
  return SoftExtended::round_pack(neg, a.exp_ + b.exp_ + 1, p.hi, p.lo);
}

SoftExtended operator/(SoftExtended a, SoftExtended b) {
  const bool neg = a.neg_ != b.neg_;
  if (a.mant_ == 0) return SoftExtended(neg, 0, 0);
  // Restoring long division of the significands: 67 quotient bits (the
  // integer bit, then 66 fraction bits). The integer bit may be 0, so that
  // leaves at least 64 significand bits, a guard bit and one bit below it,
  // into which the remainder folds as the sticky bit.
  constexpr int kQuotientBits = 67;
  uint64_t rem = a.mant_;
  uint64_t q_hi = 0, q_lo = 0;
  for (int i = 0; i < kQuotientBits; ++i) {
    bool bit;
    if (i == 0) {
      bit = rem >= b.mant_;
    } else {
      const bool carry = (rem & kTopBit) != 0;
      rem <<= 1;
      bit = carry || rem >= b.mant_;
    }
    if (bit) rem -= b.mant_;
    q_hi = (q_hi << 1) | (q_lo >> 63);
    q_lo = (q_lo << 1) | (bit ? 1 : 0);
  }
  q_lo |= (rem != 0);
  // quotient = Q × 2^(1 − kQuotientBits) × 2^(a.exp − b.exp)
  return SoftExtended::round_pack(neg, a.exp_ - b.exp_ + 128 - kQuotientBits, q_hi, q_lo);
}

bool operator<(SoftExtended a, SoftExtended b) {
  const bool a_zero = a.mant_ == 0, b_zero = b.mant_ == 0;
  if (a_zero && b_zero) return false;
  if (a_zero) return !b.neg_;
  if (b_zero) return a.neg_;
  if (a.neg_ != b.neg_) return a.neg_;
  const bool a_smaller_mag = a.exp_ < b.exp_ || (a.exp_ == b.exp_ && a.mant_ < b.mant_);
  const bool same_mag = a.exp_ == b.exp_ && a.mant_ == b.mant_;
  if (same_mag) return false;
  return a.neg_ ? !a_smaller_mag : a_smaller_mag;
}

float SoftExtended::to_float() const {
  uint32_t bits = neg_ ? 0x80000000u : 0u;
  if (mant_ != 0) {
    // Keep the top bits of the significand: 24 for a normal float, fewer
    // for a subnormal one, whose unit is 2^−149.
    int drop = 40;  // 64 − 24
    if (exp_ < kFloatMinExp) drop = -exp_ - kFloatSubnormalShift;
    uint32_t magnitude;
    if (drop > 64) {
      magnitude = 0;  // below half the smallest subnormal
    } else {
      uint64_t kept = drop == 64 ? 0 : mant_ >> drop;
      const uint64_t half = uint64_t{1} << (drop - 1);
      const uint64_t rest = drop == 64 ? mant_ : mant_ & ((half << 1) - 1);
      if (rest > half || (rest == half && (kept & 1))) ++kept;
      if (exp_ < kFloatMinExp) {
        // A subnormal; rounding up to 2^23 gives the smallest normal, whose
        // bit pattern is the same number.
        magnitude = static_cast<uint32_t>(kept);
      } else {
        int exp = exp_;
        if (kept == (uint64_t{1} << 24)) {
          kept >>= 1;
          ++exp;
        }
        if (exp > kFloatMaxExp) {
          magnitude = 0x7F800000u;  // infinity
        } else {
          magnitude = (static_cast<uint32_t>(exp + kFloatBias) << kFloatMantBits) |
                      (static_cast<uint32_t>(kept) & ((1u << kFloatMantBits) - 1));
        }
      }
    }
    bits |= magnitude;
  }
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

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
__attribute__((target("avx2"))) void steps_avx2(const StepAxes& axes, int32_t k) {
  const __m256d kk = _mm256_set1_pd(static_cast<double>(k));
  const __m256d kSign = _mm256_set1_pd(-0.0);
  const __m256i kMask = _mm256_set1_epi64x(static_cast<int64_t>(kBelowFloatMask));
  const __m256i kHalf = _mm256_set1_epi64x(static_cast<int64_t>(kHalfwayBits));
  const __m256d kAbs = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
  const __m256d kTiny = _mm256_set1_pd(static_cast<double>(FLT_MIN));
  const __m256d kZero = _mm256_setzero_pd();
  int slow = 0;
  for (int g = 0; g < 3; ++g) {
    const __m256d a = _mm256_cvtps_pd(_mm_loadu_ps(axes.c[g]));
    const __m256d p = _mm256_mul_pd(kk, _mm256_cvtps_pd(_mm_loadu_ps(axes.inc[g])));  // exact
    int64_t flags;
    std::memcpy(&flags, axes.flag[g], sizeof flags);
    const __m128i down16 = _mm_cmpeq_epi16(_mm_cvtsi64_si128(flags), _mm_setzero_si128());
    const __m256d down = _mm256_castsi256_pd(_mm256_cvtepi16_epi64(down16));
    const __m256d b = _mm256_xor_pd(p, _mm256_and_pd(down, kSign));
    const __m256d s = _mm256_add_pd(a, b);
    const __m256d bb = _mm256_sub_pd(s, a);
    const __m256d error =
        _mm256_add_pd(_mm256_sub_pd(a, _mm256_sub_pd(s, bb)), _mm256_sub_pd(b, bb));
    const __m256d halfway = _mm256_castsi256_pd(
        _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_castpd_si256(s), kMask), kHalf));
    const __m256d inexact = _mm256_cmp_pd(error, kZero, _CMP_NEQ_UQ);
    const __m256d tiny = _mm256_and_pd(_mm256_cmp_pd(_mm256_and_pd(s, kAbs), kTiny, _CMP_LT_OQ),
                                       _mm256_cmp_pd(s, kZero, _CMP_NEQ_UQ));
    slow |= (_mm256_movemask_pd(_mm256_or_pd(_mm256_and_pd(halfway, inexact), tiny)) & 0xE)
            << (4 * g);
    // The hold, in registers: up, beyond when r > t; down, when r < t.
    const __m128 r = _mm256_cvtpd_ps(s);
    const __m128 t = _mm_loadu_ps(axes.target[g]);
    const __m128 down4 = _mm_castsi128_ps(_mm_cvtepi16_epi32(down16));
    const __m128 beyond =
        _mm_or_ps(_mm_andnot_ps(down4, _mm_cmpgt_ps(r, t)), _mm_and_ps(down4, _mm_cmplt_ps(r, t)));
    // Element 0 keeps what it holds.
    const __m128 held = _mm_blendv_ps(r, t, beyond);
    _mm_storeu_ps(axes.out[g], _mm_blend_ps(held, _mm_loadu_ps(axes.out[g]), 1));
  }
  if (TWEENOID_UNLIKELY(slow != 0)) {
    for (int g = 0; g < 3; ++g) {
      for (int v = 1; v <= 3; ++v) {
        if ((slow & (1 << (4 * g + v))) == 0) continue;
        const bool up = axes.flag[g][v] != 0;
        const float r = extended_step_slow(axes.c[g][v], k, axes.inc[g][v], up);
        const float t = axes.target[g][v];
        axes.out[g][v] = (up ? r > t : r < t) ? t : r;
      }
    }
  }
}

// The increments, four elements of an axis at a time.
__attribute__((target("avx2"))) void increments_avx2(const StepAxes& axes, int32_t n) {
  const __m256d kn = _mm256_set1_pd(static_cast<double>(n));
  const __m128 kSign = _mm_set1_ps(-0.0f);
  for (int g = 0; g < 3; ++g) {
    const __m256d a = _mm256_cvtps_pd(_mm_loadu_ps(axes.c[g]));
    const __m256d b = _mm256_cvtps_pd(_mm_loadu_ps(axes.target[g]));
    __m128 d = _mm256_cvtpd_ps(_mm256_sub_pd(a, b));
    // Strictly below zero: −0 keeps its sign.
    d = _mm_xor_ps(d, _mm_and_ps(_mm_cmplt_ps(d, _mm_setzero_ps()), kSign));
    const __m128 q = _mm256_cvtpd_ps(_mm256_div_pd(_mm256_cvtps_pd(d), kn));
    _mm_storeu_ps(axes.out[g], _mm_blend_ps(q, _mm_loadu_ps(axes.out[g]), 1));
  }
}
#endif

}  // namespace

void extended_increments(const StepAxes& axes, int32_t n) {
#if TWEENOID_PLAIN_DOUBLE && TWEENOID_HAVE_AVX2_STEPS
  if (processor_has_avx2()) {
    increments_avx2(axes, n);
    return;
  }
#endif
  for (int g = 0; g < 3; ++g) {
    for (int v = 1; v <= 3; ++v) {
      float d = extended_difference(axes.c[g][v], axes.target[g][v]);
      if (d < 0.0f) d = -d;
      axes.out[g][v] = extended_quotient(d, n);
    }
  }
}

void extended_steps_held(const StepAxes& axes, int32_t k) {
#if TWEENOID_PLAIN_DOUBLE && TWEENOID_HAVE_AVX2_STEPS
  if (processor_has_avx2()) {
    steps_avx2(axes, k);
    return;
  }
#endif
  for (int g = 0; g < 3; ++g) {
    for (int v = 1; v <= 3; ++v) {
      const bool up = axes.flag[g][v] != 0;
      const float r = extended_step(axes.c[g][v], k, axes.inc[g][v], up);
      const float t = axes.target[g][v];
      axes.out[g][v] = (up ? r > t : r < t) ? t : r;
    }
  }
}

}  // namespace tweenoid
