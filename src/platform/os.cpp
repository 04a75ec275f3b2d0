/*
 * Wraps the file system calls so that an interrupted one is handled here and a chosen one can be
 * made to fail on demand. A wrapper first asks fault(), which counts the call under its kind and
 * says whether an error was planned for it; otherwise the real call runs. Plans and counts are
 * shared by all threads through relaxed atomics, so set a plan before the calls it is meant for
 * start. Two functions at the end read processor and descriptor limits and take no part in this.
 */
#include "platform/os.h"

#include "platform/os_test_helper.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace tweenoid {
namespace os {

namespace {

struct Plan {
  std::atomic<long> made{0};
  std::atomic<long> fail_at{0};  // 0: none planned
  std::atomic<int> error{0};
};

// Indexed by the value of Call, so kCallKinds must cover every kind.
Plan g_plans[kCallKinds];

// Counts the call; returns the planned error when this is the call to
// fail, else 0.
int fault(Call call) {
  Plan& p = g_plans[static_cast<int>(call)];
  // fetch_add gives the count before this call, so n counts from 1 and a fail_at of 0 can't match
  // a call.
  const long n = p.made.fetch_add(1, std::memory_order_relaxed) + 1;
  const long at = p.fail_at.load(std::memory_order_relaxed);
  if (at == 0 || n != at) return 0;
  return p.error.load(std::memory_order_relaxed);
}

// For calls that return -1 with errno: fails with the planned error.
int failed(int error) {
  errno = error;
  return -1;
}

// Halves a transfer, 9 bytes to 4, but leaves 1 as it is: a read of 0 bytes would look like the
// end of the file.
size_t shortened(size_t n) { return n > 1 ? n / 2 : n; }

// Runs `call` again while it is interrupted by a signal.
template <class F>
auto again_on_eintr(F call) {
  // The fault check sits inside `call`, so each retry counts as a new call: an EINTR planned for
  // call 7 is retried as call 8, which goes through.
  for (;;) {
    const auto r = call();
    if (r >= 0 || errno != EINTR) return r;
  }
}

ssize_t write(int fd, const void* buf, size_t n) {
  return again_on_eintr([&]() -> ssize_t {
    const int e = fault(Call::kWrite);
    if (e > 0) return failed(e);
    return ::write(fd, buf, e == kShortTransfer ? shortened(n) : n);
  });
}

}  // namespace

int open(const char* path, int flags, mode_t mode) {
  return again_on_eintr([&] {
    const int e = fault(Call::kOpen);
    return e > 0 ? failed(e) : ::open(path, flags, mode);
  });
}

ssize_t read(int fd, void* buf, size_t n) {
  return again_on_eintr([&]() -> ssize_t {
    const int e = fault(Call::kRead);
    if (e > 0) return failed(e);
    return ::read(fd, buf, e == kShortTransfer ? shortened(n) : n);
  });
}

ssize_t pread(int fd, void* buf, size_t n, off_t offset) {
  return again_on_eintr([&]() -> ssize_t {
    const int e = fault(Call::kRead);
    if (e > 0) return failed(e);
    return ::pread(fd, buf, e == kShortTransfer ? shortened(n) : n, offset);
  });
}

int close(int fd) {
  const int e = fault(Call::kClose);
  // A planned EINTR falls through to the real close and is not reported.
  if (e > 0 && e != EINTR) {
    ::close(fd);  // the descriptor goes all the same, as on a real failure
    return failed(e);
  }
  const int r = ::close(fd);
  // Linux has released the descriptor even when close reports EINTR, so a retry could close one
  // that another thread has just been given.
  return r != 0 && errno == EINTR ? 0 : r;
}

int rename(const char* from, const char* to) {
  return again_on_eintr([&] {
    const int e = fault(Call::kRename);
    return e > 0 ? failed(e) : std::rename(from, to);
  });
}

int rename_with(const char* from, const char* to, unsigned flags) {
  return again_on_eintr([&] {
    const int e = fault(Call::kRename);
    return e > 0 ? failed(e) : ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
  });
}

int fstat(int fd, struct stat* st) {
  return again_on_eintr([&] {
    const int e = fault(Call::kFstat);
    return e > 0 ? failed(e) : ::fstat(fd, st);
  });
}

int stat(const char* path, struct stat* st) {
  return again_on_eintr([&] {
    const int e = fault(Call::kStat);
    return e > 0 ? failed(e) : ::stat(path, st);
  });
}

int unlink(const char* path) {
  return again_on_eintr([&] {
    const int e = fault(Call::kUnlink);
    return e > 0 ? failed(e) : ::unlink(path);
  });
}

int write_all(int fd, const void* buf, size_t n) {
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    // Returns the errno value itself, not -1; bytes written before the error stay written.
    if (w < 0) return errno;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

int pwrite_all(int fd, const void* buf, size_t n, off_t offset) {
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    const ssize_t w = again_on_eintr([&]() -> ssize_t {
      const int e = fault(Call::kWrite);
      if (e > 0) return failed(e);
      return ::pwrite(fd, p, e == kShortTransfer ? shortened(n) : n, offset);
    });
    if (w < 0) return errno;
    p += w;
    n -= static_cast<size_t>(w);
    // The offset moves with the buffer, so a short write resumes where it ended.
    offset += w;
  }
  return 0;
}

int usable_cpus() {
  // The mask is sized for the machine's processors, which may be many.
  for (int cpus = 1024; cpus <= (1 << 20); cpus *= 4) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    const size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    const int r = sched_getaffinity(0, size, set);
    const int n = r == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (r == 0) return n > 0 ? n : 1;
    // EINVAL means the mask is smaller than the kernel's, so a size four times larger is tried;
    // another error ends the search with 1.
    if (errno != EINVAL) break;
  }
  return 1;
}

int open_files_max() {
  constexpr int kMany = 1 << 20;
  struct rlimit lim;
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY ||
      lim.rlim_cur > static_cast<rlim_t>(kMany))
    return kMany;
  return static_cast<int>(lim.rlim_cur);
}

void plan_fault(Call call, long k, int error) {
  Plan& p = g_plans[static_cast<int>(call)];
  p.error.store(error, std::memory_order_relaxed);
  // Counted from now: with 5 calls made and k = 2, the seventh fails, and later ones go through.
  p.fail_at.store(p.made.load(std::memory_order_relaxed) + k, std::memory_order_relaxed);
}

void clear_faults() {
  for (Plan& p : g_plans) {
    // The stored error may stay, since fault() doesn't read it while fail_at is 0.
    p.fail_at.store(0, std::memory_order_relaxed);
    p.made.store(0, std::memory_order_relaxed);
  }
}

long calls_made(Call call) {
  return g_plans[static_cast<int>(call)].made.load(std::memory_order_relaxed);
}

}  // namespace os
}  // namespace tweenoid
