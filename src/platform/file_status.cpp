/*
 * Reads a file's status by path or by open descriptor, and passes both answers through status_of,
 * so that the two fill a FileStatus alike.
 */
#include "platform/file_status.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/os.h"

namespace tweenoid {

namespace {

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISCHR(mode)) return FileKind::kCharDevice;
  if (S_ISBLK(mode)) return FileKind::kBlockDevice;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  return FileKind::kOther;
}

int64_t nanoseconds(const struct timespec& t) {
  // The seconds are widened before the multiplication, so the product is 64 bits wide: 2 s and 5
  // ns give 2000000005.
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

FileStatus status_of(const struct stat& st) {
  FileStatus s;
  s.kind = kind_of(st.st_mode);
  s.device = static_cast<uint64_t>(st.st_dev);
  s.inode = static_cast<uint64_t>(st.st_ino);
  s.size = static_cast<int64_t>(st.st_size);
  s.mtime_ns = nanoseconds(st.st_mtim);
  s.ctime_ns = nanoseconds(st.st_ctim);
  return s;
}

}  // namespace

// Writes *status only when the file is found; otherwise *error holds errno, for kMissing too.
Lookup stat_file(const char* path, FileStatus* status, int* error) {
  struct stat st;
  if (os::stat(path, &st) == 0) {
    *status = status_of(st);
    return Lookup::kFound;
  }
  *error = errno;
  // ENOTDIR: a folder on the way is a file, so no file can have this name.
  return errno == ENOENT || errno == ENOTDIR ? Lookup::kMissing : Lookup::kError;
}

// Any failure is an error here, with no missing case, and leaves *status untouched.
bool fstat_file(int fd, FileStatus* status, int* error) {
  struct stat st;
  if (os::fstat(fd, &st) != 0) {
    *error = errno;
    return false;
  }
  *status = status_of(st);
  return true;
}

}  // namespace tweenoid
