#include "platform/staged_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/os.h"
#include "platform/staged_cleanup.h"
#include "text/file_names.h"

namespace tweenoid {
namespace {

constexpr char kTempSuffix[] = ".tmp-XXXXXX";
constexpr mode_t kNewFileMode = 0666;

// The process's umask from the kernel's status file, which says it without
// the umask(0) and umask(mask) that would let another thread's file be
// made with no mask at all in between; -1 where it does not say.
long umask_from_status() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 8);
  }
  return -1;
}

// mkstemp makes the file private (0600); the finished file should have the
// mode any new file gets here. Read once.
mode_t new_file_mode() {
  static const mode_t mode = [] {
    long mask = umask_from_status();
    if (mask < 0) {
      // An old kernel: set and put back, as early as staged_files_start().
      mask = umask(0);
      umask(static_cast<mode_t>(mask));
    }
    return kNewFileMode & ~static_cast<mode_t>(mask);
  }();
  return mode;
}

const char* g_program = "";

[[noreturn]] void on_terminate() {
  // Several threads of a library may give up at once: one says so and
  // ends the program, the others wait for that end.
  static std::atomic<bool> ending{false};
  if (ending.exchange(true)) {
    for (;;) pause();
  }
  staged_cleanup::remove_all();
  const char* why = "a library could not go on, most likely for want of memory";
  if (const std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      why = "out of memory";
    } catch (...) {
    }
  }
  dprintf(STDERR_FILENO, "%s: %s\n", g_program, why);
  _exit(1);
}

}  // namespace

void staged_files_start(const char* program) {
  new_file_mode();
  staged_cleanup::install();
  g_program = program;
  std::set_terminate(on_terminate);
}

Status StagedFile::create(const std::string& path, std::unique_ptr<StagedFile>* file) {
  std::string temp =
      std::string(folder_of(path)) + "." + std::string(file_name_of(path)) + kTempSuffix;
  std::vector<char> buf(temp.begin(), temp.end());
  buf.push_back('\0');
  // Made and registered as one step for the signal handlers.
  staged_cleanup::Section section;
  const int fd = mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) return Status::from_errno(path, errno);
  size_t registered;
  try {
    registered = staged_cleanup::add(buf.data());
  } catch (const std::bad_alloc&) {
    os::close(fd);
    os::unlink(buf.data());
    throw;
  }
  file->reset(new StagedFile(path, buf.data(), fd, registered));
  return Status();
}

StagedFile::StagedFile(std::string path, std::string temp_path, int fd, size_t registered)
    : path_(std::move(path)), temp_path_(std::move(temp_path)), fd_(fd), registered_(registered) {}

StagedFile::~StagedFile() {
  staged_cleanup::Section section;
  if (fd_ >= 0) os::close(fd_);
  if (!committed_) os::unlink(temp_path_.c_str());
  staged_cleanup::forget(registered_);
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
  staged_cleanup::Section section;
  if (os::rename(temp_path_.c_str(), path_.c_str()) != 0) return Status::from_errno(path_, errno);
  committed_ = true;
  return Status();
}

Status StagedFile::commit_all(const std::vector<StagedFile*>& files) {
  staged_cleanup::Section section;
  for (const StagedFile* f : files) {
    struct stat st;
    if (lstat(f->path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      return Status::from_errno(f->path_, EISDIR);
  }
  // How each final name was taken: swapped with the file it held (which
  // the temporary's name then holds), newly made, or replaced for good.
  enum class Taken { kSwapped, kMade, kReplaced };
  std::vector<Taken> taken;
  bool can_swap = true;
  for (StagedFile* f : files) {
    const char* temp = f->temp_path_.c_str();
    const char* final_name = f->path_.c_str();
    int r = -1;
    Taken how = Taken::kReplaced;
    if (can_swap) {
      struct stat st;
      const bool there = lstat(final_name, &st) == 0;
      how = there ? Taken::kSwapped : Taken::kMade;
      r = os::rename_with(temp, final_name, there ? RENAME_EXCHANGE : RENAME_NOREPLACE);
      if (r != 0 && (errno == EINVAL || errno == ENOSYS) && taken.empty()) {
        can_swap = false;  // not on this file system: in order, as rename() does
      }
    }
    if (!can_swap) {
      how = Taken::kReplaced;
      r = os::rename(temp, final_name);
    }
    if (r != 0) {
      const int error = errno;
      for (size_t j = taken.size(); j-- > 0;) {
        const StagedFile* back = files[j];
        if (taken[j] == Taken::kSwapped) {
          os::rename_with(back->temp_path_.c_str(), back->path_.c_str(), RENAME_EXCHANGE);
        } else if (taken[j] == Taken::kMade) {
          os::rename(back->path_.c_str(), back->temp_path_.c_str());
        }
      }
      return Status::from_errno(f->path_, error);
    }
    taken.push_back(how);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    // A swapped temporary holds the file replaced: it goes as the staged
    // file does.
    files[i]->committed_ = taken[i] != Taken::kSwapped;
  }
  return Status();
}

namespace {

std::string normal_path(const std::string& path) {
  std::error_code ec;
  return std::filesystem::absolute(path, ec).lexically_normal().string();
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  if (normal_path(a) == normal_path(b)) return true;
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
  return "path " + normal_path(path);
}

namespace {

std::optional<size_t> lookup(const std::map<std::string, size_t>& names, const std::string& key) {
  const auto it = names.find(key);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

}  // namespace

std::optional<size_t> SameFileIndex::find(const std::string& path) const {
  const std::optional<size_t> a = lookup(by_identity_, file_identity(path));
  const std::optional<size_t> b = lookup(by_path_, normal_path(path));
  if (a && b) return std::min(*a, *b);
  return a ? a : b;
}

std::optional<size_t> SameFileIndex::insert(const std::string& path, size_t i) {
  if (const std::optional<size_t> before = find(path)) return before;
  by_identity_.emplace(file_identity(path), i);
  by_path_.emplace(normal_path(path), i);
  return std::nullopt;
}

}  // namespace tweenoid
