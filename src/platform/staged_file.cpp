#include "platform/staged_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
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

Status StagedFile::create(const std::string& path, std::unique_ptr<StagedFile>* file) {
  std::string temp =
      std::string(folder_of(path)) + "." + std::string(file_name_of(path)) + kTempSuffix;
  std::vector<char> buf(temp.begin(), temp.end());
  buf.push_back('\0');
  const int fd = mkstemp(buf.data());
  if (fd < 0) return Status::from_errno(path, errno);
  file->reset(new StagedFile(path, buf.data(), fd));
  return Status();
}

StagedFile::StagedFile(std::string path, std::string temp_path, int fd)
    : path_(std::move(path)), temp_path_(std::move(temp_path)), fd_(fd) {}

StagedFile::~StagedFile() {
  if (fd_ >= 0) os::close(fd_);
  if (!committed_) os::unlink(temp_path_.c_str());
}

Status StagedFile::write_all(std::string_view bytes) {
  const int error = os::write_all(fd_, bytes.data(), bytes.size());
  if (error != 0) return Status::from_errno(path_, error);
  if (fchmod(fd_, new_file_mode()) != 0) return Status::from_errno(path_, errno);
  const int fd = fd_;
  fd_ = -1;
  if (os::close(fd) != 0) return Status::from_errno(path_, errno);
  return Status();
}

Status StagedFile::commit() {
  if (os::rename(temp_path_.c_str(), path_.c_str()) != 0) return Status::from_errno(path_, errno);
  committed_ = true;
  return Status();
}

bool same_file(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal()) return true;
  return file_identity(a) == file_identity(b);
}

std::string file_identity(const std::string& path) {
  auto id = [](const struct stat& st) {
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  };
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return "file " + id(st);
  const std::string_view name = file_name_of(path);
  const std::string folder = folder_of(path).empty() ? "." : std::string(folder_of(path));
  if (!name.empty() && name != "." && name != ".." && ::stat(folder.c_str(), &st) == 0 &&
      S_ISDIR(st.st_mode)) {
    return "name " + id(st) + "/" + std::string(name);
  }
  std::error_code ec;
  return "path " + std::filesystem::absolute(path, ec).lexically_normal().string();
}

}  // namespace tweenoid
