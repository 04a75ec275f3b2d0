#include "platform/frame_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/interrupt.h"
#include "platform/os.h"
#include "platform/text_stream.h"
#include "text/file_names.h"

namespace tweenoid {

namespace {

constexpr char kSuffix[] = ".raw";
constexpr char kTempMark[] = ".tmp-";
// A prefix is six characters of at most four bytes each: names are short,
// and fixed buffers hold them, as the signal handler needs.
constexpr size_t kNameRoom = 128;
constexpr size_t kPrefixMax = 6 * 4;

struct Run {
  char prefix[kPrefixMax + 1] = "";
  char temp_head[kPrefixMax + 2] = "";  // the prefix with "." before its last part
  char temp_tail[32] = "";              // ".raw.tmp-PID"
  int last = -1;
  std::unique_ptr<std::atomic<unsigned char>[]> live;  // a temporary may exist
};

Run g_run;
// What the signal handler reads, on any thread (a crashing worker's): set
// while a run is on. Atomics, so that it sees what was stored before.
std::atomic<std::atomic<unsigned char>*> g_live{nullptr};
std::atomic<int> g_last{-1};

char* put_text(const char* s, char* out) {
  const size_t n = std::strlen(s);
  std::memcpy(out, s, n);
  return out + n;
}

void frame_path(int frame, char* out) {
  char* p = put_frame_number(frame, put_text(g_run.prefix, out));
  *put_text(kSuffix, p) = '\0';
}

void temp_path(int frame, char* out) {
  char* p = put_frame_number(frame, put_text(g_run.temp_head, out));
  *put_text(g_run.temp_tail, p) = '\0';
}

// Async-signal-safe: removes every temporary that may exist.
void remove_live_temporaries() {
  std::atomic<unsigned char>* live = g_live;
  if (live == nullptr) return;
  char path[kNameRoom];
  for (int f = 0; f <= g_last; ++f) {
    if (live[f].load(std::memory_order_relaxed) == 0) continue;
    temp_path(f, path);
    ::unlink(path);
  }
}

bool all_digits(const char* p, const char* end) {
  if (p == end) return false;
  for (; p < end; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

// Removes ".STEM<digits>.raw.tmp-<pid>" in the prefix's folder where the
// process <pid> is gone: what a run that was killed left.
void remove_stale_temporaries() {
  const std::string folder(folder_of(g_run.prefix));
  const std::string stem = "." + std::string(file_name_of(g_run.prefix));
  const std::string middle = std::string(kSuffix) + kTempMark;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  while (const struct dirent* e = readdir(dir)) {
    const char* name = e->d_name;
    if (std::strncmp(name, stem.c_str(), stem.size()) != 0) continue;
    const char* digits = name + stem.size();
    const char* mid = std::strstr(digits, middle.c_str());
    if (mid == nullptr || mid - digits < 3 || mid - digits > kFrameDigitsMax ||
        !all_digits(digits, mid))
      continue;
    const char* pid_text = mid + middle.size();
    if (!all_digits(pid_text, pid_text + std::strlen(pid_text))) continue;
    const long pid = std::strtol(pid_text, nullptr, 10);
    if (pid != getpid() && (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) continue;
    const std::string path = folder + name;
    os::unlink(path.c_str());
  }
  closedir(dir);
}

// Whether mode "w+" could open the frame name: its status, and when it
// names a file, a try at opening it for writing (without emptying it).
bool may_open_as_w_plus(const char* path, int* error) {
  FileStatus st;
  switch (stat_file(path, &st, error)) {
    case Lookup::kMissing:
      return true;  // the folder is checked when the temporary is made
    case Lookup::kError:
      return false;
    case Lookup::kFound:
      break;
  }
  if (st.kind == FileKind::kDirectory) {
    *error = EISDIR;
    return false;
  }
  if (st.kind != FileKind::kRegular) {
    *error = ENXIO;  // a FIFO, device or socket is never replaced by a frame
    return false;
  }
  const int fd = os::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  os::close(fd);
  return true;
}

}  // namespace

char* put_frame_number(int frame, char* out) {
  char digits[kFrameDigitsMax + 1];
  int n = 0;
  unsigned v = static_cast<unsigned>(frame < 0 ? 0 : frame);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && n < kFrameDigitsMax);
  while (n < 3) digits[n++] = '0';
  while (n > 0) *out++ = digits[--n];
  return out;
}

void frames_begin(const char* prefix, int last) {
  frames_end();
  std::strncpy(g_run.prefix, prefix, kPrefixMax);
  g_run.prefix[kPrefixMax] = '\0';
  const size_t folder = folder_of(g_run.prefix).size();
  std::memcpy(g_run.temp_head, g_run.prefix, folder);
  g_run.temp_head[folder] = '.';
  std::strcpy(g_run.temp_head + folder + 1, g_run.prefix + folder);
  const std::string tail = std::string(kSuffix) + kTempMark + std::to_string(getpid());
  std::strcpy(g_run.temp_tail, tail.c_str());
  g_run.last = last;
  g_run.live.reset(new std::atomic<unsigned char>[static_cast<size_t>(last) + 1]);
  for (int f = 0; f <= last; ++f) g_run.live[f].store(0, std::memory_order_relaxed);
  g_last = last;
  g_live = g_run.live.get();
  interrupt_set_cleanup(remove_live_temporaries);
  remove_stale_temporaries();
}

void frames_end() {
  interrupt_set_cleanup(nullptr);
  g_live = nullptr;
  g_last = -1;
  g_run.live.reset();
  g_run.last = -1;
}

int frame_create(int frame, int* error) {
  char path[kNameRoom], temp[kNameRoom];
  frame_path(frame, path);
  if (!may_open_as_w_plus(path, error)) return -1;
  temp_path(frame, temp);
  // Marked before it exists, so that no moment is left in which a signal
  // would miss it.
  g_run.live[frame].store(1, std::memory_order_relaxed);
  for (int attempt = 0;; ++attempt) {
    const int fd =
        os::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) return fd;
    // A temporary of this name is a dead run's whose process number came
    // round again: it goes.
    if (errno == EEXIST && attempt == 0 && os::unlink(temp) == 0) continue;
    *error = errno;
    g_run.live[frame].store(0, std::memory_order_relaxed);
    return -1;
  }
}

bool frame_commit(int frame, int* error) {
  char path[kNameRoom], temp[kNameRoom];
  frame_path(frame, path);
  temp_path(frame, temp);
  const bool ok = os::rename(temp, path) == 0;
  if (!ok) {
    *error = errno;
    os::unlink(temp);
  }
  g_run.live[frame].store(0, std::memory_order_relaxed);
  return ok;
}

void frame_discard(int frame) {
  char temp[kNameRoom];
  temp_path(frame, temp);
  os::unlink(temp);
  g_run.live[frame].store(0, std::memory_order_relaxed);
}

}  // namespace tweenoid
