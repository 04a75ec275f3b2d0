// The triangle reader's quick path, for the numbers of real object files:
// long runs of short decimals ("-5.491485") between single blanks and line
// ends. It reads them straight from the stream's buffer with the cursor in
// registers, takes the digits eight at a time, and converts with one
// correctly rounded division. Anything else (an exponent, more than seven
// digits on a side of the point, glued numbers, text outside the grammar,
// the end of the buffer near) is left unconsumed for the full scanner,
// which has the last word on every text.
#ifndef TWEENOID_GEOMETRY_QUICK_NUMBERS_H_
#define TWEENOID_GEOMETRY_QUICK_NUMBERS_H_

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/compiler.h"
#include "platform/text_stream.h"
#include "text/ascii.h"

namespace tweenoid {

namespace quick_detail {

// The digit tricks read eight bytes to a word, the first in the lowest
// byte; elsewhere every number takes the full scanner.
constexpr bool kEnabled = kLittleEndian;

// Bytes that must be left in the buffer before a number is looked at: the
// longest number taken here with its sign and point, and the eight bytes
// read past a run of digits.
constexpr ptrdiff_t kRoom = 48;

constexpr float kPow10Float[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
constexpr uint64_t kPow10Int[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
constexpr int kDigitsMax = 15;  // below 2^53: exact in double
constexpr uint64_t kFloatExactMax = uint64_t{1} << 24;
constexpr uint64_t kZeros = 0x3030303030303030ull;

inline uint64_t load64(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// How many of the eight bytes of v, from the lowest, are digits before the
// first that is not. The lowest such byte is flagged exactly by
// ((v + 0x46…) | (v − 0x30…)) & 0x80…: the bytes below it are digits, so
// nothing carries or borrows into it.
inline int digit_run(uint64_t v) {
  const uint64_t flags = ((v + 0x4646464646464646ull) | (v - kZeros)) & 0x8080808080808080ull;
  return flags == 0 ? 8 : count_trailing_zeros(flags) >> 3;
}

// Eight digit values (0 to 9), the first in the lowest byte, as a number.
inline uint64_t eight_digits(uint64_t d) {
  d = d * 10 + (d >> 8);
  return (((d & 0x000000FF000000FFull) * 0x000F424000000064ull) +
          (((d >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull)) >>
         32;
}

// The value of the k (0 to 7) digits in the low bytes of v: moved to the
// top of the word, so that the bytes below become leading zeros.
inline uint64_t leading_digits(uint64_t v, int k) {
  return k == 0 ? 0 : eight_digits((v - kZeros) << (8 * (8 - k)));
}

// w × 10^−frac to the nearest float, when that takes one correctly rounded
// operation: both exact in single precision, or in double precision with a
// quotient that is a normal float and not on a float halfway point (where
// rounding the double again could differ from rounding once).
inline bool to_float(uint64_t w, int frac, bool neg, float* value) {
  // w is below 10^16: converting it as signed takes one instruction.
  const int64_t sw = static_cast<int64_t>(w);
  float f;
  if (w <= kFloatExactMax && frac <= 10) {
    f = static_cast<float>(sw) / kPow10Float[frac];
  } else {
    const double d = static_cast<double>(sw) / kPow10[frac];
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    constexpr uint64_t kBelowFloat = (uint64_t{1} << 29) - 1, kHalfway = uint64_t{1} << 28;
    if (!(d >= static_cast<double>(FLT_MIN) && d <= static_cast<double>(FLT_MAX)) ||
        (bits & kBelowFloat) == kHalfway) {
      return false;
    }
    f = static_cast<float>(d);
  }
  // The sign by its bit: signs are as random as the coordinates, and a
  // branch on them would be a guess.
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  bits |= static_cast<uint32_t>(neg) << 31;
  std::memcpy(value, &bits, sizeof bits);
  return true;
}

}  // namespace quick_detail

// One number of the common form (whitespace, an optional sign, up to
// seven digits, optionally a point and up to seven digits, then
// whitespace), looked at only when it begins before `safe`, the bytes up
// to kRoom past it readable. Returns true with the value in *out, where
// it begins in *start and *p moved to its end; false, leaving *p as it
// was, when the number is not one the quick path takes.
TWEENOID_ALWAYS_INLINE bool quick_number(const char** p, const char* safe, float* out,
                                         const char** start) {
  using namespace quick_detail;
  const char* q = *p;
  while (kSpaceBytes.of[static_cast<unsigned char>(*q)]) {
    if (++q >= safe) return false;
  }
  if (q >= safe) return false;
  *start = q;
  // Branch-free sign: in real files it is as random as the coordinates.
  const bool neg = *q == '-';
  q += neg | (*q == '+');
  const uint64_t v = load64(q);
  const int whole = digit_run(v);
  if (whole == 8) return false;
  q += whole;
  uint64_t w;
  int frac = 0;
  if (*q == '.') {
    const uint64_t f = load64(++q);
    frac = digit_run(f);
    if (frac == 8) return false;
    q += frac;
    // Both runs in one word when they fit, so that one conversion takes
    // them all: the whole digits (masked to their bytes) below the
    // fraction's, the fraction in the top bytes.
    if (frac == 0) {
      w = leading_digits(v, whole);
    } else if (whole + frac <= 8) {
      const uint64_t wd = whole == 0 ? 0 : (v - kZeros) & (~uint64_t{0} >> (8 * (8 - whole)));
      w = eight_digits((wd << (8 * (8 - whole - frac))) | ((f - kZeros) << (8 * (8 - frac))));
    } else {
      w = leading_digits(v, whole) * kPow10Int[frac] + leading_digits(f, frac);
    }
  } else {
    w = leading_digits(v, whole);
  }
  if (whole + frac == 0 || !kSpaceBytes.of[static_cast<unsigned char>(*q)]) return false;
  if (!to_float(w, frac, neg, out)) return false;
  *p = q;
  return true;
}

// The quick path over bytes in memory: reads up to `want` numbers of the
// common form from `p` on into out[0], ..., and, when `starts` is given,
// where each begins into starts[0], .... Returns where the last number
// read ends (p when none), and their count in *count; it stops at the
// first number it does not take, reading nothing of it.
inline const char* quick_numbers_in(const char* p, const char* safe, float* out,
                                    const char** starts, int want, int* count) {
  int n = 0;
  if (!quick_detail::kEnabled) want = 0;
  const char* start;
  TWEENOID_UNROLL(9)
  for (; n < want; ++n) {
    if (!quick_number(&p, safe, out + n, &start)) break;
    if (starts != nullptr) starts[n] = start;
  }
  *count = n;
  return p;
}

// The quick path over two texts at once, a number of each in turn, so
// that the two chains of work (each number begins where the one before
// ended) overlap in the processor. Stops at the end of either, or at the
// first number of either it does not take; moves *a and *b, the outputs
// *out_a and *out_b, past what it read.
inline void quick_numbers_two(const char** a, const char* safe_a, float** out_a, const char** b,
                              const char* safe_b, float** out_b) {
  if (!quick_detail::kEnabled) return;
  const char* start;
  for (;;) {
    const bool took_a = quick_number(a, safe_a, *out_a, &start);
    const bool took_b = quick_number(b, safe_b, *out_b, &start);
    *out_a += took_a;
    *out_b += took_b;
    if (!took_a || !took_b) return;
  }
}

// The quick path on a stream: reads up to `want` numbers of the common
// form from cur() on into out[0], ... and, when `offsets` is given, where
// each begins (TextReader::offset_of) into offsets[0], ..., consuming
// them. Returns how many it read; it stops, consuming nothing of it, at
// the first number it does not take. Lines are not counted here: a
// message asks the reader for them.
inline int read_quick_numbers(TextReader& in, float* out, uint64_t* offsets, int want) {
  const char* starts[9];
  int n = 0;
  if (offsets == nullptr) {
    in.consume_to(
        quick_numbers_in(in.cur(), in.limit() - quick_detail::kRoom, out, nullptr, want, &n));
    return n;
  }
  for (int done = 0; done < want; done += n) {
    const int take = want - done < 9 ? want - done : 9;
    in.consume_to(
        quick_numbers_in(in.cur(), in.limit() - quick_detail::kRoom, out + done, starts, take, &n));
    for (int i = 0; i < n; ++i) offsets[done + i] = in.offset_of(starts[i]);
    if (n < take) return done + n;
  }
  return want;
}

// Skips whitespace as far as the quick path may look. Returns true when it
// stopped at a byte that is not whitespace, false when the buffer's end
// came too near (the full scanner then goes on).
inline bool skip_quick_space(TextReader& in) {
  using namespace quick_detail;
  const char* p = in.cur();
  const char* const safe = in.limit() - kRoom;
  bool done = false;
  for (; p < safe; ++p) {
    if (!kSpaceBytes.of[static_cast<unsigned char>(*p)]) {
      done = true;
      break;
    }
  }
  in.consume_to(p);
  return done;
}

}  // namespace tweenoid

#endif  // TWEENOID_GEOMETRY_QUICK_NUMBERS_H_
