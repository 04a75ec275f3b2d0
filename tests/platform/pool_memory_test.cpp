#include "platform/pool_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <utility>

namespace tweenoid {
namespace {

// Every size gives memory of that size, zero-filled and writable end to
// end, aligned to a cache line, and to a huge page where its dense part
// spans one.
TEST(PoolMemoryTest, GivesAlignedZeroedMemoryOfEverySize) {
  constexpr size_t kHugePage = size_t{2} << 20;
  const size_t kSizes[] = {
      1, 63, 4095, 4097, 65536, kHugePage - 1, kHugePage, kHugePage + 1, 9 * kHugePage + 123};
  for (const size_t size : kSizes) {
    PoolMemory m(size, size / 2 + 1);
    ASSERT_NE(m.data(), nullptr) << size;
    EXPECT_EQ(m.size(), size);
    const uintptr_t at = reinterpret_cast<uintptr_t>(m.data());
    EXPECT_EQ(at % PoolMemory::kAlignment, 0u) << size;
    if (size / 2 + 1 >= kHugePage) {
      EXPECT_EQ(at % kHugePage, 0u) << size;
    }
    size_t nonzero = 0;
    for (size_t i = 0; i < size; i += 4096) nonzero += m.data()[i] != 0;
    nonzero += m.data()[size - 1] != 0;
    EXPECT_EQ(nonzero, 0u) << size;
    for (size_t i = 0; i < size; ++i) m.data()[i] = static_cast<char>(i);
    EXPECT_EQ(m.data()[size - 1], static_cast<char>(size - 1)) << size;
  }
}

TEST(PoolMemoryTest, MovesOwnershipAndHoldsNothingEmpty) {
  PoolMemory none;
  EXPECT_EQ(none.data(), nullptr);
  PoolMemory zero(0, 0);
  EXPECT_EQ(zero.data(), nullptr);
  EXPECT_EQ(zero.size(), 0u);
  PoolMemory a(1000, 0);
  char* const data = a.data();
  data[999] = 7;
  PoolMemory b(std::move(a));
  EXPECT_EQ(a.data(), nullptr);
  EXPECT_EQ(b.data(), data);
  EXPECT_EQ(b.data()[999], 7);
  b = PoolMemory(10, 10);
  EXPECT_NE(b.data(), nullptr);
  EXPECT_EQ(b.size(), 10u);
}

// What the system can't give is a bad_alloc, as new's is, for the frame
// loop to run with fewer workers.
TEST(PoolMemoryTest, ASizeBeyondTheSystemThrowsBadAlloc) {
  for (const size_t size :
       {std::numeric_limits<size_t>::max(), std::numeric_limits<size_t>::max() / 2}) {
    EXPECT_THROW(PoolMemory m(size, size), std::bad_alloc) << size;
  }
}

}  // namespace
}  // namespace tweenoid
