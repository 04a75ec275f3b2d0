// Helpers shared by the tests: float bit patterns and seeded generators of
// floats of every magnitude.
#ifndef TWEENOID_TESTS_FLOAT_BITS_H_
#define TWEENOID_TESTS_FLOAT_BITS_H_

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace tweenoid {

inline uint32_t float_bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

inline float bits_float(uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

// Draws finite floats from a mix of shapes that stress rounding: any bit
// pattern, subnormals, values near the single-precision limit, small
// integers and short decimals, and signed zeros.
class FloatGen {
 public:
  explicit FloatGen(uint32_t seed) : rng_(seed) {}

  float any() {
    switch (pick(8)) {
      case 0:
        return finite_bits();
      case 1:
        return bits_float(sign() | static_cast<uint32_t>(rng_() & 0x7FFFFF));  // subnormal
      case 2:
        return bits_float(sign() |
                          (0x7F7FFFFFu - static_cast<uint32_t>(pick(1 << 16))));  // near FLT_MAX
      case 3:
        return std::ldexp(static_cast<float>(pick(2000)) - 1000.0f, -static_cast<int>(pick(20)));
      case 4:
        return bits_float(sign());  // ±0
      case 5:
        return (static_cast<float>(pick(2000000)) - 1000000.0f) / 1000.0f;  // short decimals
      default: {
        // Moderate magnitudes of random significance.
        const int e = static_cast<int>(pick(80)) - 40;
        return std::ldexp(static_cast<float>(rng_() & 0xFFFFFF) / 16777216.0f, e) *
               (sign() ? -1.0f : 1.0f);
      }
    }
  }

  // A value related to c: equal, a few ulps away, tiny against it, or free.
  float partner(float c) {
    switch (pick(6)) {
      case 0:
        return c;
      case 1: {
        const int32_t step = static_cast<int32_t>(pick(9)) - 4;
        const uint32_t b = float_bits(c) + static_cast<uint32_t>(step);
        const float f = bits_float(b);
        return std::isfinite(f) ? f : c;
      }
      case 2:
        return std::ldexp(any(), -static_cast<int>(pick(60)));
      case 3:
        return -c;
      default:
        return any();
    }
  }

  uint32_t pick(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

 private:
  uint32_t sign() { return (rng_() & 1) ? 0x80000000u : 0u; }
  float finite_bits() {
    for (;;) {
      const float f = bits_float(static_cast<uint32_t>(rng_()));
      if (std::isfinite(f)) return f;
    }
  }
  std::mt19937_64 rng_;
};

}  // namespace tweenoid

#endif  // TWEENOID_TESTS_FLOAT_BITS_H_
