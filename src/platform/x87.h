// The x87 unit's 80-bit extended arithmetic, where `long double` is that
// format (x86 and x86-64), and the control word that makes it round as the
// format does. Nothing outside this module touches the unit's modes.
#ifndef TWEENOID_PLATFORM_X87_H_
#define TWEENOID_PLATFORM_X87_H_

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
// change it). Does nothing on processors without the x87 unit.
void ensure_extended_mode();

#if TWEENOID_HAVE_X87
// The hardware implementation of the interface of SoftExtended
// (geometry/soft_extended.h), with its contract: each operator is one x87
// instruction, which rounds to the 64-bit significand as long as the
// precision control says so (ensure_extended_mode). Converting to float is
// a rounding store.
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

 private:
  constexpr explicit HardExtended(long double v) : v_(v) {}
  long double v_ = 0.0L;
};
#endif

}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_X87_H_
