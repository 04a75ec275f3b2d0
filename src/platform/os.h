// The operating system's file calls, as the file streams and the frame
// files make them, with one seam for tests (os_test_helper.h): any one of
// them can be made to fail (or to transfer less) at its K-th call, so that
// every failure a disk, a kernel or a full quota can give is tried in a
// real run.
//
// Each call is the POSIX one of the same name, made again when a signal
// interrupts it (EINTR never reaches the caller). Faults are kept in one
// table; when none is planned the cost is a relaxed count per call.
#ifndef TWEENOID_PLATFORM_OS_H_
#define TWEENOID_PLATFORM_OS_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace tweenoid {
namespace os {

int open(const char* path, int flags, mode_t mode = 0);
ssize_t read(int fd, void* buf, size_t n);
// Reads at `offset` without moving the file's position; for the seam, a
// read.
ssize_t pread(int fd, void* buf, size_t n, off_t offset);
// Closes `fd`. On Linux the descriptor is released even when close reports
// EINTR, and the data written already went to the file: that counts as
// success here, and close is never retried.
int close(int fd);
int rename(const char* from, const char* to);
// rename() with the flags of Linux's renameat2 (RENAME_NOREPLACE,
// RENAME_EXCHANGE); for the seam, a rename().
// Fails with EINVAL where the file system has no such rename.
int rename_with(const char* from, const char* to, unsigned flags);
int fstat(int fd, struct stat* st);
int stat(const char* path, struct stat* st);
int unlink(const char* path);

// Writes all `n` bytes of `buf` to `fd`, with as many write() calls as that
// takes (a pipe, a terminal or a full disk may take fewer bytes a call),
// each a write() for the seam. Returns 0, or the errno value of
// the call that failed, the bytes before it written. Async-signal-safe, as
// write() is.
int write_all(int fd, const void* buf, size_t n);

// The same at `offset` of the file (pwrite), whatever its position: the
// frame loop's workers write the parts of one frame side by side.
int pwrite_all(int fd, const void* buf, size_t n, off_t offset);

// How many processors this process may run on (its affinity mask:
// `taskset -c 0` gives 1); at least 1.
int usable_cpus();

// How many files this process may have open at once (its RLIMIT_NOFILE);
// a large number when there is no limit.
int open_files_max();

}  // namespace os
}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_OS_H_
