#include "platform/pool_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

namespace tweenoid {

namespace {

// The huge pages of x86-64 (and of aarch64 with 4 KiB pages); elsewhere
// the alignment only costs a little address space.
constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

PoolMemory::PoolMemory(size_t bytes, size_t dense) {
  if (bytes == 0) return;
  dense = std::min(dense, bytes);
  // Room to start data_ on a huge page boundary, when the dense part
  // spans one.
  const size_t align = dense >= kHugePage ? kHugePage : kAlignment;
  mapped_ = bytes + align;
  if (mapped_ < bytes) throw std::bad_alloc();
  void* m = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  mapping_ = m;
  const size_t skip = (align - reinterpret_cast<uintptr_t>(m) % align) % align;
  data_ = static_cast<char*>(m) + skip;
  size_ = bytes;
#ifdef MADV_HUGEPAGE
  // Advice only: where it is refused, small pages serve the same.
  if (align == kHugePage) {
    const size_t huge = std::min((dense + kHugePage - 1) / kHugePage * kHugePage, mapped_ - skip);
    madvise(data_, huge, MADV_HUGEPAGE);
  }
#endif
}

PoolMemory::~PoolMemory() { free(); }

PoolMemory::PoolMemory(PoolMemory&& other) noexcept { *this = std::move(other); }

PoolMemory& PoolMemory::operator=(PoolMemory&& other) noexcept {
  if (this != &other) {
    free();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapping_ = std::exchange(other.mapping_, nullptr);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

void PoolMemory::free() {
  if (mapping_ != nullptr) munmap(mapping_, mapped_);
  data_ = nullptr;
  size_ = 0;
  mapping_ = nullptr;
  mapped_ = 0;
}

}  // namespace tweenoid
