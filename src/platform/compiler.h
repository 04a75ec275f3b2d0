// What the code needs of the compiler and the processor beyond standard
// C++, in one place.
#ifndef TWEENOID_PLATFORM_COMPILER_H_
#define TWEENOID_PLATFORM_COMPILER_H_

// Storage of which every thread has its own copy, for plain data that
// starts at zero. C++'s thread_local on a variable used from other files
// goes through a call per use (it may need a constructor run first);
// GCC's and Clang's __thread, for data without one, is a plain access.
#define TWEENOID_THREAD_LOCAL __thread

#endif  // TWEENOID_PLATFORM_COMPILER_H_
