#include "platform/staged_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/os.h"
#include "text/file_names.h"

namespace tweenoid {
namespace {

constexpr char kTempSuffix[] = ".tmp-XXXXXX";
constexpr mode_t kNewFileMode = 0666;

// mkstemp makes the file private (0600); the finished file should have the
// mode any new file gets here. Reading the umask means setting it, so it
// is done once.
mode_t new_file_mode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return kNewFileMode & ~mask;
  }();
  return mode;
}

}  // namespace

std::unique_ptr<StagedFile> StagedFile::create(const std::string& path) {
  std::string temp = std::string(folder_of(path)) + "." + std::string(file_name_of(path)) + kTempSuffix;
  std::vector<char> buf(temp.begin(), temp.end());
  buf.push_back('\0');
  const int fd = mkstemp(buf.data());
  if (fd < 0) return nullptr;
  return std::unique_ptr<StagedFile>(new StagedFile(path, buf.data(), fd));
}

StagedFile::StagedFile(std::string path, std::string temp_path, int fd)
    : path_(std::move(path)), temp_path_(std::move(temp_path)), fd_(fd) {}

StagedFile::~StagedFile() {
  const int saved = errno;
  if (fd_ >= 0) close(fd_);
  if (!committed_) unlink(temp_path_.c_str());
  errno = saved;
}

bool StagedFile::write_all(std::string_view bytes) {
  const int error = os::write_all(fd_, bytes.data(), bytes.size());
  if (error != 0) {
    errno = error;
    return false;
  }
  if (fchmod(fd_, new_file_mode()) != 0) return false;
  const int fd = fd_;
  fd_ = -1;
  return close(fd) == 0;
}

bool StagedFile::commit() {
  if (std::rename(temp_path_.c_str(), path_.c_str()) != 0) return false;
  committed_ = true;
  return true;
}

}  // namespace tweenoid
