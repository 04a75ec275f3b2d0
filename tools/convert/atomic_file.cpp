/*
 * Makes a temporary file beside the target, fills it, and renames it over the target once writing
 * and closing have succeeded. The first error is kept through the clean-up so that the message
 * names the real cause.
 */
#include "convert/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tweenoid {

namespace {

constexpr char kTempSuffix[] = ".tmp-XXXXXX";
constexpr mode_t kNewFileMode = 0666;

// Turns out/a.glb into out/.a.glb.tmp-XXXXXX. It stays in the target's folder because rename()
// can't cross file systems.
std::string temp_pattern(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, base) + "." + path.substr(base) + kTempSuffix;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write() may take fewer bytes than asked, so the rest goes round again.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool write_file_atomically(const std::string& path, std::string_view bytes, std::string* error) {
  const std::string pattern = temp_pattern(path);
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back('\0');
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  // mkstemp makes the file private (0600); the output is an ordinary file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok = ::fchmod(fd, kNewFileMode & ~mask) == 0 && write_all(fd, bytes);
  // Saved now because close() and unlink() can overwrite errno.
  int saved = errno;
  // Some write errors are reported only at close, so a failure here counts as one.
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && ::rename(temp.data(), path.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(temp.data());
    *error = path + ": " + std::strerror(saved);
  }
  return ok;
}

}  // namespace tweenoid
