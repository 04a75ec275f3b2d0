// What the code needs of the compiler and the processor beyond standard
// C++, in one place.
#ifndef TWEENOID_PLATFORM_COMPILER_H_
#define TWEENOID_PLATFORM_COMPILER_H_

// Storage of which every thread has its own copy, for plain data that
// starts at zero. C++'s thread_local on a variable used from other files
// goes through a call per use (it may need a constructor run first);
// GCC's and Clang's __thread, for data without one, is a plain access.
#define TWEENOID_THREAD_LOCAL __thread

namespace tweenoid {

// Whether the first byte of a word in memory is its lowest: the number
// readers and writers that work a word at a time need it so, and take the
// plain byte-by-byte way elsewhere.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kLittleEndian = true;
#else
constexpr bool kLittleEndian = false;
#endif

}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_COMPILER_H_
