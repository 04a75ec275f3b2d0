// Decimal digits two at a time, for the number writers on the hot paths
// (frame coordinates, status rows), which cannot afford a division per
// digit or the C library's formatting machinery.
#ifndef TWEENOID_TEXT_DECIMAL_DIGITS_H_
#define TWEENOID_TEXT_DECIMAL_DIGITS_H_

#include <cstdint>
#include <cstring>

namespace tweenoid {

// "00" to "99".
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of v so that they end just before `end`, and
// returns where they begin. Zero is the one digit "0".
inline char* put_digits_backward(uint64_t v, char* end) {
  char* p = end;
  while (v >= 100) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (v % 100), 2);
    v /= 100;
  }
  if (v >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * v, 2);
  } else {
    *--p = static_cast<char>('0' + v);
  }
  return p;
}

}  // namespace tweenoid

#endif  // TWEENOID_TEXT_DECIMAL_DIGITS_H_
