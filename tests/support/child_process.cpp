#include "support/child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

extern char** environ;

namespace tweenoid {
namespace {

// Exit status of a child that could not exec, as a shell gives it.
constexpr int kCannotExec = 127;
// Where the lifeline's write end stands in the program.
constexpr int kLifelineFd = 3;

// What a child failed at before exec; the parent turns it into a message.
enum class Step : int {
  kSession,
  kControllingTerminal,
  kStdinFile,
  kStderrFile,
  kNull,
  kRedirect,
  kDirectory,
  kLimit,
  kAffinity,
  kExec,
};

struct ChildFailure {
  Step step;
  int error_number;
};

void close_fd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

void set_variable(std::vector<std::string>* env, const std::string& name,
                  const std::optional<std::string>& value) {
  const std::string prefix = name + "=";
  env->erase(std::remove_if(
                 env->begin(), env->end(),
                 [&](const std::string& e) { return e.compare(0, prefix.size(), prefix) == 0; }),
             env->end());
  if (value) env->push_back(prefix + *value);
}

std::vector<std::string> child_environment(const ChildLaunch& launch) {
  std::vector<std::string> env;
  if (launch.inherit_environment) {
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  }
  for (const auto& [name, value] : launch.env_changes) set_variable(&env, name, value);
  return env;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// The first `count` processors of those the caller may use.
bool first_cpus(int count, cpu_set_t* cpus) {
  CPU_ZERO(cpus);
  cpu_set_t mine;
  if (sched_getaffinity(0, sizeof mine, &mine) < 0) return false;
  for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < count; ++c) {
    if (CPU_ISSET(c, &mine)) {
      CPU_SET(c, cpus);
      ++taken;
    }
  }
  return true;
}

// Everything the child needs between fork and exec, prepared beforehand:
// only async-signal-safe calls may run there.
struct ChildPlan {
  int slave;                // the terminal's slave side, or -1
  int stdin_fd;             // the slave or the pipe's read end; -1: a file or /dev/null
  int stdout_fd;            // the slave or the output pipe's write end; -1: /dev/null
  int stderr_fd;            // the slave or its pipe's write end; -1: a file, /dev/null or stdout's
  const char* stdin_path;   // or null
  const char* stderr_path;  // or null
  bool stdout_null, stderr_null, stderr_like_stdout;
  int lifeline;           // the lifeline's write end, or -1
  const char* directory;  // or null
  const ResourceLimit* limits;
  size_t limit_count;
  const cpu_set_t* cpus;  // or null: the caller's own
  const char* path;
  char* const* argv;
  char* const* envp;
  int report;  // write end of the failure pipe (close-on-exec)
};

// In the child: unblocks every signal and gives each its default action,
// since the parent may block or ignore some (SIGPIPE above all), and both
// would pass to the program.
void reset_signals_for_exec() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) sigaction(s, &dfl, nullptr);
}

[[noreturn]] void child_fail(const ChildPlan& plan, Step step) {
  const ChildFailure f{step, errno};
  ssize_t ignored = write(plan.report, &f, sizeof f);
  (void)ignored;
  _exit(kCannotExec);
}

// Puts `fd` at `target` without close-on-exec. Sources are kept above the
// descriptors being placed, so that no dup2 overwrites a later source; one
// already at its target only loses its close-on-exec flag.
void place(const ChildPlan& plan, int fd, int target) {
  const bool placed = fd == target ? fcntl(fd, F_SETFD, 0) == 0 : dup2(fd, target) == target;
  if (!placed) child_fail(plan, Step::kRedirect);
}

int above(const ChildPlan& plan, int fd, int lowest_free) {
  if (fd < 0 || fd >= lowest_free) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, lowest_free);
  if (moved < 0) child_fail(plan, Step::kRedirect);
  return moved;
}

int open_null(const ChildPlan& plan, int flags) {
  const int fd = open("/dev/null", flags | O_CLOEXEC);
  if (fd < 0) child_fail(plan, Step::kNull);
  return fd;
}

[[noreturn]] void run_child(const ChildPlan& plan) {
  // The caller may have signals blocked or ignored; the program starts as
  // from a shell.
  reset_signals_for_exec();

  if (setsid() < 0) child_fail(plan, Step::kSession);
  if (plan.slave >= 0 && ioctl(plan.slave, TIOCSCTTY, 0) < 0)
    child_fail(plan, Step::kControllingTerminal);
  // Files are opened after the change of directory, as a shell's
  // redirections of a command run there would be.
  if (plan.directory != nullptr && chdir(plan.directory) < 0) child_fail(plan, Step::kDirectory);

  int in = plan.stdin_fd;
  if (plan.stdin_path != nullptr) {
    in = open(plan.stdin_path, O_RDONLY | O_CLOEXEC);
    if (in < 0) child_fail(plan, Step::kStdinFile);
  } else if (in < 0) {
    in = open_null(plan, O_RDONLY);
  }
  int out = plan.stdout_null ? open_null(plan, O_WRONLY) : plan.stdout_fd;
  int err = plan.stderr_fd;
  if (plan.stderr_path != nullptr) {
    err = open(plan.stderr_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (err < 0) child_fail(plan, Step::kStderrFile);
  } else if (plan.stderr_null) {
    err = open_null(plan, O_WRONLY);
  } else if (plan.stderr_like_stdout) {
    err = out;
  }
  const int first_free = plan.lifeline >= 0 ? kLifelineFd + 1 : STDERR_FILENO + 1;
  in = above(plan, in, first_free);
  out = above(plan, out, first_free);
  err = above(plan, err, first_free);
  const int lifeline = above(plan, plan.lifeline, first_free);
  place(plan, in, STDIN_FILENO);
  place(plan, out, STDOUT_FILENO);
  place(plan, err, STDERR_FILENO);
  if (lifeline >= 0) place(plan, lifeline, kLifelineFd);

  for (size_t i = 0; i < plan.limit_count; ++i) {
    const rlimit lim{plan.limits[i].value, plan.limits[i].value};
    if (setrlimit(plan.limits[i].resource, &lim) < 0) child_fail(plan, Step::kLimit);
  }
  if (plan.cpus != nullptr && sched_setaffinity(0, sizeof *plan.cpus, plan.cpus) < 0)
    child_fail(plan, Step::kAffinity);
  execve(plan.path, plan.argv, plan.envp);
  child_fail(plan, Step::kExec);
}

std::string describe_step(Step step, const ChildLaunch& launch) {
  switch (step) {
    case Step::kSession:
      return "starting a new session";
    case Step::kControllingTerminal:
      return "taking the terminal as controlling terminal";
    case Step::kStdinFile:
      return "opening standard input file " + launch.in_path;
    case Step::kStderrFile:
      return "creating standard error file " + launch.err_path;
    case Step::kNull:
      return "opening /dev/null";
    case Step::kRedirect:
      return "redirecting the standard descriptors";
    case Step::kDirectory:
      return "changing to directory " + launch.directory;
    case Step::kLimit:
      return "setting a resource limit";
    case Step::kAffinity:
      return "choosing the processors";
    case Step::kExec:
      return "executing it";
  }
  return "preparing it";
}

// The session of process `pid`, as /proc tells it, or -1 when it is gone
// or a zombie (which nothing can kill again).
pid_t live_session_of(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* f = std::fopen(path, "re");
  if (f == nullptr) return -1;
  char text[1024];
  const size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = '\0';
  // "pid (name) state ppid pgrp session ...": the name may hold anything,
  // so the fields are counted from its last parenthesis.
  const char* p = std::strrchr(text, ')');
  char state = 0;
  int ppid = 0, pgrp = 0, session = -1;
  if (p == nullptr || std::sscanf(p + 1, " %c %d %d %d", &state, &ppid, &pgrp, &session) != 4 ||
      state == 'Z')
    return -1;
  return session;
}

// The descriptors start() opens: the child's ends, every one close-on-exec,
// which the child places and the parent closes once it has forked; and the
// parent's.
struct Descriptors {
  int slave = -1, in_read = -1, out_write = -1, err_write = -1, life_write = -1;
  int report_read = -1, report_write = -1;
  ChildEnds parent;

  void close_child_ends() {
    close_fd(&slave);
    close_fd(&in_read);
    close_fd(&out_write);
    close_fd(&err_write);
    close_fd(&life_write);
    close_fd(&report_write);
  }
  void close_all() {
    close_child_ends();
    close_fd(&report_read);
    close_fd(&parent.terminal);
    close_fd(&parent.in);
    close_fd(&parent.out);
    close_fd(&parent.err);
    close_fd(&parent.lifeline);
  }
};

// Opens the pseudo-terminal: its master side as the parent's, its slave
// side for the child. Returns what failed, or null.
const char* open_terminal(const ChildLaunch& launch, Descriptors* d) {
  int& master = d->parent.terminal;
  master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return "opening a pseudo-terminal";
  char slave_name[128];
  if (grantpt(master) < 0 || unlockpt(master) < 0 ||
      ptsname_r(master, slave_name, sizeof slave_name) != 0)
    return "preparing the pseudo-terminal";
  // The slave is opened here, not in the child: while no slave is open a
  // read of the master fails with EIO, which would read as the end.
  d->slave = open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (d->slave < 0) return "opening the pseudo-terminal's slave side";
  termios t;
  if (tcgetattr(d->slave, &t) < 0) return "reading the terminal modes";
  t.c_iflag |= ICRNL | IUTF8;
  t.c_oflag |= OPOST | ONLCR;
  t.c_lflag |= ICANON | ECHO | ECHOE | ISIG;
  if (tcsetattr(d->slave, TCSANOW, &t) < 0) return "setting the terminal modes";
  winsize size{};
  size.ws_row = static_cast<unsigned short>(launch.rows);
  size.ws_col = static_cast<unsigned short>(launch.columns);
  if (ioctl(master, TIOCSWINSZ, &size) < 0) return "setting the terminal size";
  return nullptr;
}

// A pipe with both ends close-on-exec. Returns false with errno set.
bool make_pipe(int* read_end, int* write_end) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) < 0) return false;
  *read_end = p[0];
  *write_end = p[1];
  return true;
}

const char* open_pipes(const ChildLaunch& launch, Descriptors* d) {
  using Stream = ChildLaunch::Stream;
  if (launch.in == Stream::kPipe && !make_pipe(&d->in_read, &d->parent.in))
    return "making the input pipe";
  if (launch.out == Stream::kPipe && !make_pipe(&d->parent.out, &d->out_write))
    return "making the output pipe";
  if (launch.err == Stream::kPipe && !make_pipe(&d->parent.err, &d->err_write))
    return "making the error pipe";
  if (launch.lifeline && !make_pipe(&d->parent.lifeline, &d->life_write))
    return "making the lifeline";
  if (!make_pipe(&d->report_read, &d->report_write)) return "making the report pipe";
  return nullptr;
}

}  // namespace

std::string ExitStatus::describe() const {
  std::string s = timed_out ? "timed out, " : "";
  if (exited) return s + "exit " + std::to_string(code);
  if (signal != 0) return s + "signal " + std::to_string(signal);
  return s + "not ended";
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !waited_) {
    kill_session();
    wait();
  }
}

bool ChildProcess::start(const ChildLaunch& launch, ChildEnds* ends, std::string* error) {
  using Stream = ChildLaunch::Stream;
  *ends = ChildEnds();
  const std::string name = launch.argv.empty() ? std::string("(no program)") : launch.argv[0];
  const auto fail = [&](const std::string& what) {
    *error = name + ": " + what;
    return false;
  };
  if (pid_ >= 0) return fail("a program was started already");
  if (launch.argv.empty()) return fail("no program given");
  if (!launch.terminal && (launch.in == Stream::kTerminal || launch.out == Stream::kTerminal ||
                           launch.err == Stream::kTerminal))
    return fail("a stream on a terminal there is none of");
  if (launch.out == Stream::kLikeOutput || launch.out == Stream::kFile)
    return fail("standard output can go to a terminal, a pipe or /dev/null");
  if (launch.in == Stream::kLikeOutput) return fail("standard input can't be an output");
  if (launch.in == Stream::kFile && launch.in_path.empty())
    return fail("no standard input file named");
  if (launch.err == Stream::kFile && launch.err_path.empty())
    return fail("no standard error file named");

  Descriptors d;
  const char* failed = launch.terminal ? open_terminal(launch, &d) : nullptr;
  if (failed == nullptr) failed = open_pipes(launch, &d);
  cpu_set_t cpus;
  if (failed == nullptr && launch.cpus > 0 && !first_cpus(launch.cpus, &cpus))
    failed = "reading the processors";
  if (failed != nullptr) {
    const int e = errno;
    d.close_all();
    return fail(std::string(failed) + ": " + std::strerror(e));
  }

  std::vector<std::string> argv_strings = launch.argv;
  std::vector<std::string> env_strings = child_environment(launch);
  const std::vector<char*> argv = pointers_to(argv_strings);
  const std::vector<char*> envp = pointers_to(env_strings);
  const auto child_end = [&](Stream s, int pipe_end) {
    return s == Stream::kTerminal ? d.slave : s == Stream::kPipe ? pipe_end : -1;
  };
  ChildPlan plan{};
  plan.slave = d.slave;
  plan.stdin_fd = child_end(launch.in, d.in_read);
  plan.stdout_fd = child_end(launch.out, d.out_write);
  plan.stderr_fd = child_end(launch.err, d.err_write);
  plan.stdin_path = launch.in == Stream::kFile ? launch.in_path.c_str() : nullptr;
  plan.stderr_path = launch.err == Stream::kFile ? launch.err_path.c_str() : nullptr;
  plan.stdout_null = launch.out == Stream::kNull;
  plan.stderr_null = launch.err == Stream::kNull;
  plan.stderr_like_stdout = launch.err == Stream::kLikeOutput;
  plan.lifeline = d.life_write;
  plan.directory = launch.directory.empty() ? nullptr : launch.directory.c_str();
  plan.limits = launch.limits.data();
  plan.limit_count = launch.limits.size();
  plan.cpus = launch.cpus > 0 ? &cpus : nullptr;
  plan.path = argv_strings[0].c_str();
  plan.argv = argv.data();
  plan.envp = envp.data();
  plan.report = d.report_write;

  pid_ = fork();
  if (pid_ < 0) {
    const int e = errno;
    d.close_all();
    return fail(std::string("fork: ") + std::strerror(e));
  }
  if (pid_ == 0) run_child(plan);
  d.close_child_ends();

  // The report pipe ends without a word when exec succeeds.
  ChildFailure failure;
  ssize_t got;
  while ((got = read(d.report_read, &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  close_fd(&d.report_read);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    wait();
    d.close_all();
    return fail(describe_step(failure.step, launch) + ": " + std::strerror(failure.error_number));
  }
  *ends = d.parent;
  return true;
}

bool ChildProcess::has_ended() const {
  if (pid_ <= 0 || waited_) return true;
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid_;
}

void ChildProcess::kill_session() {
  if (pid_ <= 0 || waited_) return;
  const pid_t leader = pid_;
  kill(-leader, SIGKILL);
  // A process can fork while the list is read: read it again until a pass
  // finds nothing left (a bounded number of times).
  for (int pass = 0; pass < 100; ++pass) {
    DIR* dir = opendir("/proc");
    if (dir == nullptr) return;
    bool found = false;
    while (const dirent* e = readdir(dir)) {
      char* end = nullptr;
      const long pid = std::strtol(e->d_name, &end, 10);
      if (end == e->d_name || *end != '\0' || pid == leader) continue;
      if (live_session_of(static_cast<pid_t>(pid)) != leader) continue;
      kill(static_cast<pid_t>(pid), SIGKILL);
      found = true;
    }
    closedir(dir);
    if (!found) return;
  }
}

ExitStatus ChildProcess::wait() {
  if (pid_ <= 0 || waited_) return status_;
  int st = 0;
  struct rusage ru;
  std::memset(&ru, 0, sizeof ru);
  pid_t got;
  while ((got = wait4(pid_, &st, 0, &ru)) < 0 && errno == EINTR) {
  }
  waited_ = true;
  if (got < 0) return status_;  // waited for elsewhere (SIGCHLD ignored): how is unknown
  status_.wait_status = st;
  if (WIFEXITED(st)) {
    status_.exited = true;
    status_.code = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    status_.signal = WTERMSIG(st);
  }
  status_.cpu_seconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                        static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  status_.peak_kib = ru.ru_maxrss;
  return status_;
}

ssize_t write_without_sigpipe(int fd, const char* data, size_t n) {
  sigset_t pipe_only, old_mask, pending;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE);
  const ssize_t written = write(fd, data, n);
  const int saved = errno;
  if (written < 0 && saved == EPIPE && !was_pending) {
    const timespec no_wait{0, 0};
    sigtimedwait(&pipe_only, nullptr, &no_wait);
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  errno = saved;
  return written;
}

}  // namespace tweenoid
