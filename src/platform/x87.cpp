/*
 * Reads the x87 control word, replaces its precision and rounding fields, and loads the result
 * only when it differs from what was there.
 */
#include "platform/x87.h"

#include <cstdint>

namespace tweenoid {

#if TWEENOID_HAVE_X87
namespace {

// x87 control word fields.
constexpr uint16_t kPrecisionMask = 0x0300;
constexpr uint16_t kPrecision64 = 0x0300;  // 64-bit significand
constexpr uint16_t kRoundingMask = 0x0C00;
constexpr uint16_t kRoundNearest = 0x0000;

}  // namespace
#endif

void ensure_extended_mode() {
#if TWEENOID_HAVE_X87
  uint16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  // Bits outside the two fields, the exception masks among them, carry over: 0x027F becomes
  // 0x037F.
  const uint16_t wanted = static_cast<uint16_t>((cw & ~(kPrecisionMask | kRoundingMask)) |
                                                kPrecision64 | kRoundNearest);
  if (cw != wanted) __asm__ volatile("fldcw %0" : : "m"(wanted));
#endif
}

}  // namespace tweenoid
