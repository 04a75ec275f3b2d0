#include "mesh/folder_io_system.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "text/file_names.h"

namespace tweenoid {

namespace {

// The real path of `path` ("" when it does not resolve).
std::string real_path(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> r(realpath(path.c_str(), nullptr), &free);
  return r ? std::string(r.get()) : std::string();
}

// A file open for reading at a position of its own (pread), so that two
// streams on one descriptor do not move each other.
class FileStream : public Assimp::IOStream {
 public:
  FileStream(int fd, bool owned, uint64_t size) : fd_(fd), owned_(owned), size_(size) {}
  ~FileStream() override {
    if (owned_) close(fd_);
  }

  size_t Read(void* buffer, size_t size, size_t count) override {
    if (size == 0 || count == 0) return 0;
    if (count > SIZE_MAX / size) count = SIZE_MAX / size;
    char* out = static_cast<char*>(buffer);
    const size_t want = size * count;
    size_t got = 0;
    while (got < want) {
      const ssize_t n = pread(fd_, out + got, want - got, static_cast<off_t>(pos_ + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    pos_ += got;
    return got / size;
  }
  size_t Write(const void*, size_t, size_t) override { return 0; }
  aiReturn Seek(size_t offset, aiOrigin origin) override {
    uint64_t base = 0;
    if (origin == aiOrigin_CUR) base = pos_;
    if (origin == aiOrigin_END) base = size_;
    if (offset > UINT64_MAX - base) return aiReturn_FAILURE;
    pos_ = base + offset;  // past the end reads nothing, as fseek allows
    return aiReturn_SUCCESS;
  }
  size_t Tell() const override { return static_cast<size_t>(pos_); }
  size_t FileSize() const override { return static_cast<size_t>(size_); }
  void Flush() override {}

 private:
  const int fd_;
  const bool owned_;
  const uint64_t size_;
  uint64_t pos_ = 0;
};

bool only_reads(const char* mode) {
  return mode == nullptr || std::strpbrk(mode, "wa+") == nullptr;
}

}  // namespace

FolderIOSystem::FolderIOSystem(int main_fd, std::string main_name, bool other_files,
                               std::function<void(uint64_t)> on_open)
    : main_fd_(main_fd),
      main_name_(std::move(main_name)),
      other_files_(other_files),
      on_open_(std::move(on_open)) {
  if (other_files_) {
    main_real_ = real_path(main_name_);
    const std::string folder(folder_of(main_name_));
    folder_real_ = real_path(folder.empty() ? "." : folder);
    if (!folder_real_.empty() && folder_real_.back() != '/') folder_real_ += '/';
  }
}

bool FolderIOSystem::is_main(const char* path) const {
  if (path == main_name_) return true;
  return !main_real_.empty() && real_path(path) == main_real_;
}

std::string FolderIOSystem::allowed(const char* path) const {
  if (!other_files_ || folder_real_.empty() || has_ending(main_name_, ".obj")) return "";
  // Names as the library makes them: the folder's name and the reference
  // joined. A URL has no file of that name; "..", links and absolute
  // names are judged by where they really lead.
  const std::string real = real_path(path);
  if (real.size() <= folder_real_.size() || real.compare(0, folder_real_.size(), folder_real_) != 0)
    return "";
  return real;
}

bool FolderIOSystem::Exists(const char* path) const {
  if (is_main(path)) return true;
  const std::string real = allowed(path);
  struct stat st;
  return !real.empty() && stat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Assimp::IOStream* FolderIOSystem::Open(const char* path, const char* mode) {
  if (path == nullptr || !only_reads(mode)) return nullptr;
  struct stat st;
  if (is_main(path)) {
    if (fstat(main_fd_, &st) != 0) return nullptr;
    return new FileStream(main_fd_, false, static_cast<uint64_t>(st.st_size));
  }
  const std::string real = allowed(path);
  if (real.empty()) return nullptr;
  // Not blocking: a FIFO must not stop the import before it is refused.
  const int fd = open(real.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  if (on_open_) on_open_(size);
  return new FileStream(fd, true, size);
}

void FolderIOSystem::Close(Assimp::IOStream* stream) { delete stream; }

}  // namespace tweenoid
