// What the code needs of the compiler and the processor beyond standard
// C++, in one place: the rest of the code names these and never the
// compiler's own spellings.
#ifndef TWEENOID_PLATFORM_COMPILER_H_
#define TWEENOID_PLATFORM_COMPILER_H_

#include <cstdint>

// Storage of which every thread has its own copy, for plain data that
// starts at zero. C++'s thread_local on a variable used from other files
// goes through a call per use (it may need a constructor run first);
// GCC's and Clang's __thread, for data without one, is a plain access.
#define TWEENOID_THREAD_LOCAL __thread

// Inlines a function into every caller even where the compiler's own
// measure of its size would not: for the bodies of the number writers,
// which pay for a call per coordinate otherwise.
#define TWEENOID_ALWAYS_INLINE inline __attribute__((always_inline))

// Lets the compiler check the arguments of a function that formats like
// printf: argument number `format_arg` (from 1) is the format, and the
// arguments it formats begin at number `first_arg`.
#define TWEENOID_PRINTF_FORMAT(format_arg, first_arg) \
  __attribute__((format(printf, format_arg, first_arg)))

// A condition that is rarely true, for the fast paths' checks.
#define TWEENOID_UNLIKELY(x) __builtin_expect(!!(x), 0)

// Unrolls the loop that follows `n` times (a literal number).
#define TWEENOID_PRAGMA(text) _Pragma(#text)
#define TWEENOID_UNROLL(n) TWEENOID_PRAGMA(GCC unroll n)

namespace tweenoid {

// Whether the first byte of a word in memory is its lowest: the number
// readers and writers that work a word at a time need it so, and take the
// plain byte-by-byte way elsewhere.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kLittleEndian = true;
#else
constexpr bool kLittleEndian = false;
#endif

// Whether the vector paths may be taken: always in the programs; tests
// turn them off (compiler_test_helper.h) to check the plain ones on the
// same processor.
inline bool g_vector_paths_allowed = true;

// Whether the processor running the program has AVX2 (and the system
// keeps its registers), and the vector paths are allowed: they are chosen
// by this when the program runs, and the plain ones taken everywhere else.
inline bool processor_has_avx2() {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool has = __builtin_cpu_supports("avx2");
  return has && g_vector_paths_allowed;
#else
  return false;
#endif
}

// The number of zero bits below the lowest one bit of `x`, which must not
// be zero: one instruction on the processors the tool is built for.
inline int count_trailing_zeros(uint64_t x) { return __builtin_ctzll(x); }

// The number of zero bits above the highest one bit of `x`; 64 for zero.
inline int count_leading_zeros(uint64_t x) { return x == 0 ? 64 : __builtin_clzll(x); }

}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_COMPILER_H_
