// What a file is and the marks of a change, as stat and fstat tell them:
// the frame loop finds its objects once and compares every later look at
// them with that, and the frame files tell what a frame name names.
#ifndef TWEENOID_PLATFORM_FILE_STATUS_H_
#define TWEENOID_PLATFORM_FILE_STATUS_H_

#include <cstdint>

namespace tweenoid {

// What a file is, as fstat or stat tells it.
enum class FileKind { kRegular, kDirectory, kCharDevice, kBlockDevice, kFifo, kSocket, kOther };

// A file's identity and the marks of a change: device and inode tell which
// file it is (whatever name led to it); size, modification time and change
// time change when it is written. The modification time can be set back
// (`touch -r`, utimensat), so a file written in place at its own size
// could pass for unchanged by it; the change time can't be set by any
// call, and moves with every write and every change of the other marks
// (and of the owner, the mode, the links).
struct FileStatus {
  FileKind kind = FileKind::kOther;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;

  bool same_file(const FileStatus& o) const { return device == o.device && inode == o.inode; }
  bool same_content(const FileStatus& o) const {
    return same_file(o) && size == o.size && mtime_ns == o.mtime_ns && ctime_ns == o.ctime_ns;
  }
};

// The status of the file at `path`, following symbolic links.
enum class Lookup { kFound, kMissing, kError };
// kMissing: no such file (the path or one of its folders does not exist);
// kError: anything else, the reason in *error (an errno value).
Lookup stat_file(const char* path, FileStatus* status, int* error);

// The status of the open file `fd`. Returns false, with the reason in
// *error, when it can't be read.
bool fstat_file(int fd, FileStatus* status, int* error);

}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_FILE_STATUS_H_
