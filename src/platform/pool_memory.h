// Memory for pools that many threads fill and read for the length of a
// run (the frame loop's blocks, chunks and buffers): one allocation whose
// first part, the room the pools fill throughout, is on huge pages where
// the system offers them (Linux's transparent huge pages, asked for with
// madvise); the rest, room touched only where it is needed (text of rare
// widths, say), stays on small pages and takes no memory it does not use.
//
// Why: on small pages, a run on 15 processors took some 5,000 page faults
// to touch its pools and 3 ms at the end to free them, page by page; on
// 2 MiB pages both are a few dozen operations.
#ifndef TWEENOID_PLATFORM_POOL_MEMORY_H_
#define TWEENOID_PLATFORM_POOL_MEMORY_H_

#include <cstddef>

namespace tweenoid {

class PoolMemory {
 public:
  // Alignment of data(): a cache line at least; the alignment of a huge
  // page when the dense part spans one.
  static constexpr size_t kAlignment = 64;

  PoolMemory() = default;
  // `bytes` of memory, zero-filled, at data(); its first `dense` bytes
  // (rounded up to a huge page) on huge pages. Throws std::bad_alloc when
  // the system has no room (a memory limit).
  PoolMemory(size_t bytes, size_t dense);
  ~PoolMemory();
  PoolMemory(PoolMemory&& other) noexcept;
  PoolMemory& operator=(PoolMemory&& other) noexcept;
  PoolMemory(const PoolMemory&) = delete;
  PoolMemory& operator=(const PoolMemory&) = delete;

  // The memory; null for none.
  char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void free();

  char* data_ = nullptr;
  size_t size_ = 0;
  void* mapping_ = nullptr;  // what the system gave, around data_
  size_t mapped_ = 0;
};

}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_POOL_MEMORY_H_
