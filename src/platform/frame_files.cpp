#include "platform/frame_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/compiler.h"
#include "platform/file_status.h"
#include "platform/interrupt.h"
#include "platform/os.h"
#include "text/file_names.h"
#include "text/frame_names.h"

namespace tweenoid {

namespace {

// Frame names are short (a prefix of six characters), and fixed buffers
// hold them and their temporaries' names, as the signal handler needs.
constexpr size_t kNameRoom = 128;
static_assert(kNameRoom >= kTemporaryNameMax + 1, "room for a temporary's name");
// A temporary that another run was removing as stale in the moment it was
// made is made again, this many times at most.
constexpr int kCreateAttempts = 4;
// How long the signal handler waits for temporaries being made on other
// threads to be there, so that it can remove them: 200 waits of 0.5 ms.
constexpr int kCreatingWaits = 200;
constexpr long kCreatingWaitNs = 500000;

struct Run {
  char prefix[kPrefixBytesMax + 1] = "";
  TemporaryNames temporaries = {};
  int last = -1;
  std::unique_ptr<std::atomic<unsigned char>[]> live;  // a temporary may exist
  std::unique_ptr<int[]> fds;                          // its descriptor, holding the lock
};

Run g_run;
// What the signal handler reads, on any thread (a crashing worker's): set
// while a run is on. Atomics, so that it sees what was stored before.
std::atomic<std::atomic<unsigned char>*> g_live{nullptr};
std::atomic<int> g_last{-1};
// Temporaries being made right now, on all threads and on this one, and
// whether a signal is ending the program: once it is, no more are made,
// and the handler waits for those under way (seq_cst: each side sees the
// other's mark).
std::atomic<int> g_creating{0};
std::atomic<bool> g_ending{false};
TWEENOID_THREAD_LOCAL int t_creating;

void frame_path(int frame, char* out) { put_frame_name(g_run.prefix, frame, out); }

void temp_path(int frame, char* out) { put_temporary_name(g_run.temporaries, frame, out); }

// Async-signal-safe: removes every temporary that may exist, once those
// that other threads are making are there.
void remove_live_temporaries() {
  g_ending.store(true);
  for (int i = 0; i < kCreatingWaits && g_creating.load() > t_creating; ++i) {
    const struct timespec pause = {0, kCreatingWaitNs};
    nanosleep(&pause, nullptr);
  }
  std::atomic<unsigned char>* live = g_live.load();
  if (live == nullptr) return;
  char path[kNameRoom];
  const int last = g_last.load();
  for (int f = 0; f <= last; ++f) {
    if (live[f].load(std::memory_order_relaxed) == 0) continue;
    temp_path(f, path);
    ::unlink(path);
  }
}

// Removes the temporary at `path` when no live run holds it: its lock can
// be had. Where the file system has no locks, a process number `pid`
// that is gone (or is this process's, come round again) tells instead.
// Returns true when it is gone.
bool remove_if_stale(const char* path, long pid) {
  const int fd = os::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT;
  bool stale;
  if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
    stale = true;
  } else if (errno == EWOULDBLOCK) {
    stale = false;  // a live run holds it
  } else {
    stale =
        pid > 0 && (pid == getpid() || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH));
  }
  bool gone = false;
  if (stale) {
    // Only the file that was looked at, still named so: not one a live run
    // has made under the name since.
    struct stat held, named;
    if (os::fstat(fd, &held) == 0 && held.st_nlink > 0 && os::stat(path, &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      gone = os::unlink(path) == 0;
    }
  }
  os::close(fd);
  return gone;
}

// Removes ".STEM<digits>.raw.tmp-<pid>" in the prefix's folder that no
// live run holds: what a run that was killed left.
void remove_stale_temporaries() {
  const std::string folder(folder_of(g_run.prefix));
  const std::string_view own_prefix = file_name_of(g_run.prefix);
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return;
  while (const struct dirent* e = readdir(dir)) {
    const char* name = e->d_name;
    const long pid = temporary_pid(name, own_prefix);
    if (pid < 0) continue;
    remove_if_stale((folder + name).c_str(), pid);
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

// Makes the temporary and takes its lock. Returns the descriptor, or -1
// with errno set.
int make_locked(const char* temp) {
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const int fd =
        os::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
      // A temporary of this name is a dead run's whose process number came
      // round again: it goes. A live run's (one in another PID namespace
      // with this number) stays, and this frame can't be made.
      const int e = errno;
      if (e == EEXIST && remove_if_stale(temp, -1)) continue;
      errno = e;
      return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) return fd;  // no locks here: the name alone must do
      // Another run took it for stale in the moment before the lock and
      // is removing it: make it again.
      os::close(fd);
      continue;
    }
    // Locked; but if another run removed it just before, it has no name.
    struct stat st;
    if (os::fstat(fd, &st) != 0) {
      const int e = errno;
      os::unlink(temp);
      os::close(fd);
      errno = e;
      return -1;
    }
    if (st.st_nlink > 0) return fd;
    os::close(fd);
  }
  errno = EEXIST;
  return -1;
}

// Removes the temporary of `frame` and closes it.
void frame_discard(int frame) {
  if (g_run.live[frame].load() != 0) {
    char temp[kNameRoom];
    temp_path(frame, temp);
    os::unlink(temp);
    g_run.live[frame].store(0);
  }
  if (g_run.fds[frame] >= 0) os::close(g_run.fds[frame]);
  g_run.fds[frame] = -1;
}

}  // namespace

void frames_begin(const char* prefix, int last) {
  frames_end();
  std::strncpy(g_run.prefix, prefix, kPrefixBytesMax);
  g_run.prefix[kPrefixBytesMax] = '\0';
  temporary_names(g_run.prefix, getpid(), &g_run.temporaries);
  g_run.last = last;
  const size_t frames = static_cast<size_t>(last) + 1;
  g_run.live.reset(new std::atomic<unsigned char>[frames]);
  g_run.fds.reset(new int[frames]);
  for (size_t f = 0; f < frames; ++f) {
    g_run.live[f].store(0, std::memory_order_relaxed);
    g_run.fds[f] = -1;
  }
  g_ending.store(false);
  g_last.store(last);
  g_live.store(g_run.live.get());
  interrupt_set_cleanup(remove_live_temporaries);
  remove_stale_temporaries();
}

void frames_end() {
  for (int f = 0; f <= g_run.last; ++f) {
    if (g_run.fds[f] >= 0 || g_run.live[f].load(std::memory_order_relaxed) != 0) frame_discard(f);
  }
  interrupt_set_cleanup(nullptr);
  g_live.store(nullptr);
  g_last.store(-1);
  g_run.live.reset();
  g_run.fds.reset();
  g_run.last = -1;
}

int frame_create(int frame, int* error) {
  char path[kNameRoom], temp[kNameRoom];
  frame_path(frame, path);
  if (!may_open_as_w_plus(path, error)) return -1;
  temp_path(frame, temp);
  ++t_creating;
  g_creating.fetch_add(1);
  int fd = -1;
  if (g_ending.load()) {
    *error = EINTR;  // a signal is ending the program: nothing more is made
  } else {
    // Marked before it exists, so that no moment is left in which a signal
    // would miss it.
    g_run.live[frame].store(1);
    fd = make_locked(temp);
    if (fd < 0) {
      *error = errno;
      g_run.live[frame].store(0);
    }
  }
  g_creating.fetch_sub(1);
  --t_creating;
  if (fd >= 0) g_run.fds[frame] = fd;
  return fd;
}

bool frame_commit(int frame, int* error) {
  char path[kNameRoom], temp[kNameRoom];
  frame_path(frame, path);
  temp_path(frame, temp);
  const int fd = g_run.fds[frame];
  // Closing a second descriptor reports what closing reports (a file
  // system that writes out on close may fail there) and leaves the lock
  // held by the first until the frame has its name.
  bool ok = true;
  const int copy = fd >= 0 ? dup(fd) : -1;
  if (copy >= 0 && os::close(copy) != 0) {
    *error = errno;
    ok = false;
  }
  if (ok && os::rename(temp, path) != 0) {
    *error = errno;
    ok = false;
  }
  if (!ok) os::unlink(temp);
  g_run.live[frame].store(0);
  if (fd >= 0) os::close(fd);
  g_run.fds[frame] = -1;
  return ok;
}

}  // namespace tweenoid
