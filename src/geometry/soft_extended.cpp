#include "geometry/soft_extended.h"

#include <cstring>

#include "platform/compiler.h"

namespace tweenoid {

namespace {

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

}  // namespace tweenoid
