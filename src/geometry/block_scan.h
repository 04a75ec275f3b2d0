// The triangle reader's quick path: finding numbers a 64-byte block at a
// time and converting the common short ones without a loop per digit.
//
// Real object files are long runs of short decimals ("-5.491485"). Finding
// where each one starts and ends from bit masks of the whitespace in a
// block keeps the only chain from one number to the next a few bit
// operations long, so the processor converts several numbers at once. A
// token the quick conversion does not take (an exponent, more than 15
// digits, glued numbers, anything outside the grammar) goes to the full
// scanner, which has the last word on every text.
#ifndef TWEENOID_GEOMETRY_BLOCK_SCAN_H_
#define TWEENOID_GEOMETRY_BLOCK_SCAN_H_

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tweenoid {

constexpr int kBlockBytes = 64;
// Bytes past a token that convert_short_token may load (not use).
constexpr int kTokenSlack = 16;

// Bit i set where p[i] is whitespace (space, tab, line feed, vertical tab,
// form feed, carriage return), and where it is a line feed, for the 64
// bytes at p.
struct BlockMasks {
  uint64_t space;
  uint64_t newline;
};

inline BlockMasks block_masks(const char* p) {
  BlockMasks m{0, 0};
#if defined(__SSE2__)
  const __m128i blank = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), four = _mm_set1_epi8(4);
  const __m128i lf = _mm_set1_epi8('\n');
  for (int k = 0; k < kBlockBytes / 16; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    // Tab to carriage return are 9 to 13: v − 9 is at most 4 unsigned.
    const __m128i x = _mm_sub_epi8(v, tab);
    const __m128i ctl = _mm_cmpeq_epi8(_mm_min_epu8(x, four), x);
    const __m128i space = _mm_or_si128(_mm_cmpeq_epi8(v, blank), ctl);
    m.space |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(space))) << (16 * k);
    m.newline |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))))
                 << (16 * k);
  }
#else
  for (int i = 0; i < kBlockBytes; ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) m.space |= uint64_t{1} << i;
    if (c == '\n') m.newline |= uint64_t{1} << i;
  }
#endif
  return m;
}

namespace block_scan_detail {

// Set bits of x. The popcnt instruction is not in the x86-64 baseline.
inline uint64_t bit_count(uint64_t x) {
#if defined(__POPCNT__)
  return static_cast<uint64_t>(__builtin_popcountll(x));
#else
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return (x * 0x0101010101010101ull) >> 56;
#endif
}

constexpr float kPow10Float[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
constexpr int kDigitsMax = 15;  // below 2^53: exact in double
constexpr uint64_t kFloatExactMax = uint64_t{1} << 24;

// Eight digit values (0 to 9), the first in the lowest byte, as a number.
// (Little-endian byte order; big-endian processors take the plain loop.)
inline uint64_t eight_digits(uint64_t d) {
  d = d * 10 + (d >> 8);
  return (((d & 0x000000FF000000FFull) * 0x000F424000000064ull) +
          (((d >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull)) >> 32;
}

constexpr uint64_t kPow10Int[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The value of the k digits (0 to 8) at p, known to be digits; reads eight
// bytes. They are moved to the top of the word, so that the bytes below
// become leading zeros.
inline uint64_t digit_run(const char* p, int k) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  v -= 0x3030303030303030ull;
  return k == 0 ? 0 : eight_digits(v << (8 * (8 - k)));
}

// w × 10^−frac to the nearest float, when that takes one correctly rounded
// operation: both exact in single precision, or in double precision with a
// quotient that is a normal float and not on a float halfway point (where
// rounding the double again could differ from rounding once).
inline bool to_float(uint64_t w, int frac, bool neg, float* value) {
  float f;
  if (w <= kFloatExactMax && frac <= 10) {
    f = static_cast<float>(w) / kPow10Float[frac];
  } else {
    const double d = static_cast<double>(w) / kPow10[frac];
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    constexpr uint64_t kBelowFloat = (uint64_t{1} << 29) - 1, kHalfway = uint64_t{1} << 28;
    if (!(d >= static_cast<double>(FLT_MIN) && d <= static_cast<double>(FLT_MAX)) ||
        (bits & kBelowFloat) == kHalfway) {
      return false;
    }
    f = static_cast<float>(d);
  }
  *value = neg ? -f : f;
  return true;
}

}  // namespace block_scan_detail

// Converts the whitespace-delimited token t[0, len) when it is an optional
// sign and at most 15 digits with at most one point and no exponent, and
// its value takes one rounding (see to_float). Returns false otherwise,
// without a verdict on the token. Reads kTokenSlack bytes past t + len.
inline bool convert_short_token(const char* t, size_t len, float* value) {
  using namespace block_scan_detail;
  const bool neg = t[0] == '-';
  const size_t s = static_cast<size_t>(neg | (t[0] == '+'));
  const char* const d = t + s;
  const size_t n = len - s;  // digits and the point
  if (n == 0 || n > kDigitsMax + 1) return false;
  const unsigned valid = (1u << n) - 1;
#if defined(__SSE2__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
  const __m128i x = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  const unsigned digit =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(9)), x)));
  const unsigned point = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('.')))) & valid;
  if (((digit | point) & valid) != valid || (point & (point - 1)) != 0) return false;
  const int whole = point != 0 ? __builtin_ctz(point) : static_cast<int>(n);  // digits before the point
  const int frac = point != 0 ? static_cast<int>(n) - whole - 1 : 0;
  if (whole > 8 || frac > 8 || whole + frac == 0 || whole + frac > kDigitsMax) return false;
  const uint64_t w = digit_run(d, whole) * kPow10Int[frac] + digit_run(d + whole + 1, frac);
#else
  uint64_t w = 0;
  int frac = -1;
  size_t m = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned c = static_cast<unsigned char>(d[i]);
    if (c - '0' < 10u) {
      w = w * 10 + (c - '0');
      ++m;
      if (frac >= 0) ++frac;
    } else if (c == '.' && frac < 0) {
      frac = 0;
    } else {
      return false;
    }
  }
  (void)valid;
  if (m == 0 || m > kDigitsMax) return false;
  if (frac < 0) frac = 0;
#endif
  if (w == 0) {
    *value = neg ? -0.0f : 0.0f;
    return true;
  }
  return to_float(w, frac, neg, value);
}

}  // namespace tweenoid

#endif  // TWEENOID_GEOMETRY_BLOCK_SCAN_H_
