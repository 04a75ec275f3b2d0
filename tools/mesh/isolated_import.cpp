#include "mesh/isolated_import.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "mesh/library_import.h"
#include "platform/os.h"

extern char** environ;

namespace tweenoid {

namespace {

// The command line of an import child: argv[0] says it is one, then what
// it reads and how much it may take.
constexpr char kChildMark[] = "tweenoid (import child)";
enum ChildArg { kMark, kSource, kName, kShownName, kMemory, kSeconds, kParent, kChildArgs };
constexpr char kFromFile[] = "file";
constexpr char kFromMemory[] = "memory";

// The records of an answer, each a tag byte and its payload in this
// machine's byte order. Any number of kShortOfMemory and kOtherFile come
// first, then one kTriangles or one kFailed ends it.
constexpr char kShortOfMemory = 'M';  // no payload
constexpr char kOtherFile = 'G';      // uint64_t size: the limits grew by its share
constexpr char kFailed = 'E';         // uint32_t length, the message
constexpr char kTriangles = 'T';      // uint64_t meshes, points, lines, count; the triangles
constexpr size_t kMaxMessage = 1 << 16;
constexpr uint64_t kTrianglesAtOnce = 1 << 16;

// Cutting a polygon of n corners takes about 6 ns times n squared here; a
// cut is refused beforehand only when it would overrun the time left on a
// processor three times as fast.
constexpr double kSecondsPerCutWork = 2e-9;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

uint64_t memory_for(uint64_t bytes) {
  return bytes > (UINT64_MAX - kMemoryBase) / kMemoryPerByte ? UINT64_MAX
                                                             : kMemoryBase + kMemoryPerByte * bytes;
}

unsigned seconds_for(uint64_t bytes) {
  const uint64_t s = bytes / kBytesPerCpuSecond;
  return s > 1000000 ? 1000000 : static_cast<unsigned>(s);
}

long millis_now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// ---- The child ----

// The limits in force, raised as other files are opened.
struct ChildLimits {
  uint64_t base_space = 0;  // the address space when the import began
  uint64_t memory = 0;
  unsigned seconds = 0;
};
ChildLimits g_child;

bool write_bytes(const void* data, size_t n) { return os::write_all(1, data, n) == 0; }

template <class T>
bool write_value(T v) {
  return write_bytes(&v, sizeof v);
}

// Says once that memory ran short, then fails the allocation as usual.
void on_short_of_memory() {
  static bool said = false;
  if (!said) {
    said = true;
    write_bytes(&kShortOfMemory, 1);
  }
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

uint64_t address_space_now() {
  long pages = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

void apply_limits() {
  // Soft limits only: they are raised for other files the import opens.
  rlimit r;
  if (!kAddressSanitizer && getrlimit(RLIMIT_AS, &r) == 0) {
    const uint64_t want = g_child.base_space + g_child.memory;
    r.rlim_cur = r.rlim_max == RLIM_INFINITY || want < r.rlim_max ? want : r.rlim_max;
    setrlimit(RLIMIT_AS, &r);
  }
  if (getrlimit(RLIMIT_CPU, &r) == 0) {
    const rlim_t want = g_child.seconds;
    r.rlim_cur = r.rlim_max == RLIM_INFINITY || want < r.rlim_max ? want : r.rlim_max;
    setrlimit(RLIMIT_CPU, &r);
  }
}

void on_other_file(uint64_t size) {
  const uint64_t more = memory_for(size) - kMemoryBase;
  g_child.memory = more > UINT64_MAX - g_child.memory ? UINT64_MAX : g_child.memory + more;
  g_child.seconds += seconds_for(size);
  apply_limits();
  write_bytes(&kOtherFile, 1);
  write_value<uint64_t>(size);
}

double cpu_seconds_used() {
  rusage u;
  if (getrusage(RUSAGE_SELF, &u) != 0) return 0;
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool can_cut(double work) {
  return work * kSecondsPerCutWork <= static_cast<double>(g_child.seconds) - cpu_seconds_used();
}

void write_failure(const std::string& message) {
  const std::string m = message.substr(0, kMaxMessage);
  write_bytes(&kFailed, 1);
  write_value<uint32_t>(static_cast<uint32_t>(m.size()));
  write_bytes(m.data(), m.size());
}

int run_child(char** argv) {
  // Ends with this program's end (the parent's thread that started it
  // waits for it, so it cannot end first).
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (std::to_string(getppid()) != argv[kParent]) return 1;
  rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
  setrlimit(RLIMIT_FSIZE, &none);  // it writes no file, only the pipe
  g_child.base_space = address_space_now();
  g_child.memory = std::strtoull(argv[kMemory], nullptr, 10);
  g_child.seconds = static_cast<unsigned>(std::strtoul(argv[kSeconds], nullptr, 10));
  apply_limits();
  std::set_new_handler(on_short_of_memory);

  const bool from_file = std::strcmp(argv[kSource], kFromFile) == 0;
  LibraryInput input;
  input.fd = 0;
  input.name = from_file ? argv[kName] : std::string("memory.") + argv[kName];
  input.other_files = from_file;
  input.shown_name = argv[kShownName];
  input.on_other_file = on_other_file;
  input.can_cut = can_cut;
  ImportedObject obj;
  Status imported;
  try {
    imported = import_with_library(input, &obj);
  } catch (const std::bad_alloc&) {
    imported = Status::error(input.shown_name + ": out of memory");
  }
  if (!imported.ok()) {
    write_failure(imported.message());
    return 0;
  }
  const bool written = write_bytes(&kTriangles, 1) && write_value<uint64_t>(obj.meshes) &&
                       write_value<uint64_t>(obj.points) && write_value<uint64_t>(obj.lines) &&
                       write_value<uint64_t>(obj.triangles.size()) &&
                       write_bytes(obj.triangles.data(), obj.triangles.size() * sizeof(Triangle));
  return written ? 0 : 1;
}

// ---- The parent ----

// Reads exactly `n` bytes before the deadline, which `grow` may move.
class AnswerStream {
 public:
  AnswerStream(int fd, long deadline) : fd_(fd), deadline_(deadline) {}

  // False at the end of the stream, on an error or at the deadline.
  bool read(void* data, size_t n) {
    char* out = static_cast<char*>(data);
    while (n > 0) {
      const long left = deadline_ - millis_now();
      if (left <= 0) {
        timed_out_ = true;
        return false;
      }
      pollfd p = {fd_, POLLIN, 0};
      const int ready = poll(&p, 1, left > 1000 ? 1000 : static_cast<int>(left));
      if (ready < 0 && errno != EINTR) return false;
      if (ready <= 0) continue;
      const ssize_t got = ::read(fd_, out, n);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) return false;
      out += got;
      n -= static_cast<size_t>(got);
    }
    return true;
  }
  template <class T>
  bool read_value(T* v) {
    return read(v, sizeof *v);
  }
  void extend(long millis) { deadline_ += millis; }
  bool timed_out() const { return timed_out_; }

 private:
  const int fd_;
  long deadline_;
  bool timed_out_ = false;
};

struct Answer {
  bool complete = false;
  bool short_of_memory = false;
  bool timed_out = false;
  ImportLimits limits;  // grown by the other files
  Status status;
};

long wall_millis(unsigned seconds) { return 1000L * kWallFactor * seconds; }

Answer read_answer(int fd, const ImportLimits& limits, const std::string& shown_name,
                   ImportedObject* out) {
  Answer a;
  a.limits = limits;
  AnswerStream in(fd, millis_now() + wall_millis(limits.seconds));
  for (;;) {
    char tag;
    if (!in.read(&tag, 1)) break;
    if (tag == kShortOfMemory) {
      a.short_of_memory = true;
    } else if (tag == kOtherFile) {
      uint64_t size;
      if (!in.read_value(&size)) break;
      const ImportLimits more = import_limits(size);
      a.limits.memory += more.memory - kMemoryBase;
      a.limits.seconds += more.seconds - kCpuBase;
      in.extend(wall_millis(more.seconds - kCpuBase));
    } else if (tag == kFailed) {
      uint32_t n;
      if (!in.read_value(&n) || n > kMaxMessage) break;
      std::string message(n, '\0');
      // A message names the file, as the child writes it.
      if (!in.read(message.data(), n) || message.rfind(shown_name + ": ", 0) != 0) break;
      a.status = Status::error(message);
      a.complete = true;
      break;
    } else if (tag == kTriangles) {
      uint64_t meshes, points, lines, count;
      if (!in.read_value(&meshes) || !in.read_value(&points) || !in.read_value(&lines) ||
          !in.read_value(&count) || count > a.limits.memory / sizeof(Triangle))
        break;
      // Grown as they come, so that a count the bytes do not bear out
      // takes no more memory than the bytes.
      bool whole = true;
      for (uint64_t got = 0; whole && got < count;) {
        const uint64_t n = std::min<uint64_t>(count - got, kTrianglesAtOnce);
        out->triangles.resize(got + n);
        whole = in.read(out->triangles.data() + got, n * sizeof(Triangle));
        got += n;
      }
      // The child checked them; a broken answer is no answer.
      for (const Triangle& t : out->triangles) {
        for (const float c : t.c) whole = whole && std::isfinite(c);
      }
      if (!whole) {
        out->triangles = {};
        break;
      }
      out->meshes = meshes;
      out->points = points;
      out->lines = lines;
      a.complete = true;
      break;
    } else {
      break;
    }
  }
  a.timed_out = in.timed_out();
  return a;
}

// A descriptor at 3 or above, so that the child's dup2 onto 0 or 1 moves
// it (a dup2 onto itself would keep close-on-exec). Closes `fd` when it
// moves it; -1 on failure.
int above_standard(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

std::string describe_signal(int sig) {
  const char* d = sigdescr_np(sig);
  return d ? d : "signal " + std::to_string(sig);
}

// Runs an import child on `input_fd` (taken over) and reads its answer.
Status run_import(int input_fd, uint64_t size, const char* source, const std::string& name,
                  const std::string& shown_name, ImportedObject* out) {
  input_fd = above_standard(input_fd);
  int ends[2];
  if (input_fd < 0 || pipe2(ends, O_CLOEXEC) != 0) {
    const int error = errno;
    if (input_fd >= 0) close(input_fd);
    return Status::from_errno(shown_name + ": cannot start the import", error);
  }
  int read_end = above_standard(ends[0]);
  int write_end = above_standard(ends[1]);
  const ImportLimits limits = import_limits(size);
  const std::string memory = std::to_string(limits.memory);
  const std::string seconds = std::to_string(limits.seconds);
  const std::string parent = std::to_string(getpid());
  std::vector<char*> argv(kChildArgs + 1, nullptr);
  argv[kMark] = const_cast<char*>(kChildMark);
  argv[kSource] = const_cast<char*>(source);
  argv[kName] = const_cast<char*>(name.c_str());
  argv[kShownName] = const_cast<char*>(shown_name.c_str());
  argv[kMemory] = const_cast<char*>(memory.c_str());
  argv[kSeconds] = const_cast<char*>(seconds.c_str());
  argv[kParent] = const_cast<char*>(parent.c_str());

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input_fd, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int spawned =
      read_end < 0 || write_end < 0
          ? errno
          : posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(input_fd);
  if (write_end >= 0) close(write_end);
  if (spawned != 0) {
    if (read_end >= 0) close(read_end);
    return Status::from_errno(shown_name + ": cannot start the import", spawned);
  }

  const Answer a = read_answer(read_end, limits, shown_name, out);
  close(read_end);
  // A child without a whole answer has nothing more to say, whether it
  // ran out of time or closed its end and went on.
  if (!a.complete) kill(pid, SIGKILL);
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  const int sig = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;

  const std::string no_memory = shown_name + ": cannot be read in the " +
                                std::to_string(a.limits.memory >> 20) +
                                " MB of memory allowed for a file of its size";
  if (a.complete) {
    if (!a.status.ok() && a.short_of_memory) return Status::error(no_memory);
    return a.status;
  }
  out->triangles.clear();
  if (a.timed_out || sig == SIGXCPU) {
    return Status::error(shown_name + ": cannot be read in the " +
                         std::to_string(a.limits.seconds) +
                         " s of processor time allowed for a file of its size");
  }
  if (a.short_of_memory) return Status::error(no_memory);
  if (sig != 0) {
    return Status::error(shown_name + ": the import library crashed on this file (" +
                         describe_signal(sig) + ")");
  }
  return Status::error(shown_name + ": the import ended without an answer (exit status " +
                       std::to_string(WEXITSTATUS(wait_status)) + ")");
}

}  // namespace

ImportLimits import_limits(uint64_t bytes) {
  ImportLimits l;
  l.memory = memory_for(bytes);
  l.seconds = kCpuBase + seconds_for(bytes);
  return l;
}

bool serve_import_child(int argc, char** argv, int* status) {
  if (argc != kChildArgs || std::strcmp(argv[kMark], kChildMark) != 0) return false;
  // Straight out: nothing of the import is worth tearing down.
  _exit(*status = run_child(argv));
}

Status import_isolated_file(const std::string& path, ImportedObject* out) {
  // Not blocking: a FIFO is refused rather than waited on.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Status::from_errno(path, errno);
  struct stat st;
  const bool examined = fstat(fd, &st) == 0;
  const int error = errno;
  if (!examined || !S_ISREG(st.st_mode)) {
    close(fd);
    if (!examined) return Status::from_errno(path, error);
    if (S_ISDIR(st.st_mode)) return Status::from_errno(path, EISDIR);
    return Status::error(path + ": not a regular file (a pipe, a socket or a device)");
  }
  return run_import(fd, static_cast<uint64_t>(st.st_size), kFromFile, path, path, out);
}

Status import_isolated_memory(std::string_view bytes, const std::string& hint,
                              const std::string& name, ImportedObject* out) {
  const int fd = memfd_create("tweenoid-import", MFD_CLOEXEC);
  if (fd < 0) return Status::from_errno(name + ": cannot start the import", errno);
  if (const int error = os::write_all(fd, bytes.data(), bytes.size())) {
    close(fd);
    return Status::from_errno(name + ": cannot start the import", error);
  }
  return run_import(fd, bytes.size(), kFromMemory, hint, name, out);
}

Status read_import_answer(int fd, const ImportLimits& limits, const std::string& shown_name,
                          ImportedObject* out, bool* short_of_memory) {
  const Answer a = read_answer(fd, limits, shown_name, out);
  *short_of_memory = a.short_of_memory;
  if (a.complete) return a.status;
  return Status::error(shown_name + ": no whole answer");
}

}  // namespace tweenoid
