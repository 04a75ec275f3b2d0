#include "terminal_harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "child_process.h"
#include "text/cp437.h"

extern char** environ;

namespace tweenoid {
namespace {

// Longest single wait in a poll round. Output and writability wake the
// poll at once; this only bounds how late the end of the program, which
// has no descriptor of its own here, is noticed.
constexpr Millis kPollSlice{10};

// How long the rest of the output may take to arrive once the program has
// ended; only reached when something still holds the terminal open.
constexpr Millis kDrainLimit{500};

constexpr size_t kReadBlock = 1 << 16;

// Exit status of a child that could not exec, as a shell gives it.
constexpr int kCannotExec = 127;

// What a child failed at before exec; the parent turns it into a message.
enum class Step : int {
  kSession,
  kControllingTerminal,
  kStdinFile,
  kStderrFile,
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

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// libvterm marks the right half of a wide character with this code point.
constexpr uint32_t kWideRightHalf = 0xFFFFFFFF;

int colour_of(const VTermColor& c) {
  // A default colour is stored as RGB with a flag, not as a palette index.
  if (c.type & VTERM_COLOR_DEFAULT_MASK) return kDefaultColour;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return kRgbColour;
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

std::vector<std::string> child_environment(const ProgramLaunch& launch) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  set_variable(&env, "TERM", std::string("xterm-256color"));
  set_variable(&env, "COLUMNS", std::nullopt);
  set_variable(&env, "LINES", std::nullopt);
  for (const auto& [name, value] : launch.env_changes) set_variable(&env, name, value);
  return env;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// Everything the child needs between fork and exec, prepared beforehand:
// only async-signal-safe calls may run there.
struct ChildPlan {
  bool terminal;
  int slave;                // the terminal's slave side, or -1
  int stdin_fd;             // the pipe's read end or the slave; -1 for the file
  int stdout_fd;            // the slave or the output pipe's write end
  const char* stdin_path;   // or null
  const char* stderr_path;  // or null: stderr goes where stdout goes
  const char* directory;    // or null
  const ResourceLimit* limits;
  size_t limit_count;
  const cpu_set_t* cpus;  // or null: the test's own
  const char* path;
  char* const* argv;
  char* const* envp;
  int report;  // write end of the failure pipe (close-on-exec)
};

[[noreturn]] void child_fail(const ChildPlan& plan, Step step) {
  const ChildFailure f{step, errno};
  ssize_t ignored = write(plan.report, &f, sizeof f);
  (void)ignored;
  _exit(kCannotExec);
}

// Puts `fd` at `target` without close-on-exec. Sources are kept above the
// standard descriptors so that no dup2 overwrites a later source.
void place(const ChildPlan& plan, int fd, int target) {
  if (dup2(fd, target) < 0) child_fail(plan, Step::kRedirect);
}

int above_standard(const ChildPlan& plan, int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) child_fail(plan, Step::kRedirect);
  return moved;
}

[[noreturn]] void run_child(const ChildPlan& plan) {
  // The test process may have signals blocked or ignored; the program
  // starts as from a shell.
  reset_signals_for_exec();

  if (setsid() < 0) child_fail(plan, Step::kSession);
  if (plan.terminal && ioctl(plan.slave, TIOCSCTTY, 0) < 0)
    child_fail(plan, Step::kControllingTerminal);
  // Files are opened after the change of directory, as a shell's
  // redirections of a command run there would be.
  if (plan.directory != nullptr && chdir(plan.directory) < 0) child_fail(plan, Step::kDirectory);

  int in = plan.stdin_fd;
  if (plan.stdin_path != nullptr) {
    in = open(plan.stdin_path, O_RDONLY | O_CLOEXEC);
    if (in < 0) child_fail(plan, Step::kStdinFile);
  }
  const int out = above_standard(plan, plan.stdout_fd);
  int err = out;
  if (plan.stderr_path != nullptr) {
    err = open(plan.stderr_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (err < 0) child_fail(plan, Step::kStderrFile);
  }
  in = above_standard(plan, in);
  err = above_standard(plan, err);
  place(plan, in, STDIN_FILENO);
  place(plan, out, STDOUT_FILENO);
  place(plan, err, STDERR_FILENO);

  for (size_t i = 0; i < plan.limit_count; ++i) {
    const rlimit lim{plan.limits[i].value, plan.limits[i].value};
    if (setrlimit(plan.limits[i].resource, &lim) < 0) child_fail(plan, Step::kLimit);
  }
  if (plan.cpus != nullptr && sched_setaffinity(0, sizeof *plan.cpus, plan.cpus) < 0)
    child_fail(plan, Step::kAffinity);
  execve(plan.path, plan.argv, plan.envp);
  child_fail(plan, Step::kExec);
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

// Kills the program's process group and every other process of its
// session: the jobs that a shell run as the program started, each in a
// group of its own. The program leads its session, and while any process
// is in it the session's number can't be taken by another.
void kill_session(pid_t leader) {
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

std::string describe_step(Step step, const ProgramLaunch& launch) {
  switch (step) {
    case Step::kSession:
      return "starting a new session";
    case Step::kControllingTerminal:
      return "taking the terminal as controlling terminal";
    case Step::kStdinFile:
      return "opening standard input file " + launch.stdin_path;
    case Step::kStderrFile:
      return "creating standard error file " + launch.stderr_path;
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

}  // namespace

std::string ExitStatus::describe() const {
  std::string s = timed_out ? "timed out, " : "";
  if (exited) return s + "exit " + std::to_string(code);
  if (signal != 0) return s + "signal " + std::to_string(signal);
  return s + "not ended";
}

TerminalHarness::TerminalHarness() {
  vt_ = vterm_new(kTerminalRows, kTerminalColumns);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &TerminalHarness::on_vterm_output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

TerminalHarness::~TerminalHarness() {
  if (pid_ > 0 && !reaped_) {
    kill_session(pid_);
    reap();
  }
  close_fd(&master_);
  close_fd(&modes_fd_);
  close_fd(&out_pipe_);
  close_fd(&stdin_pipe_);
  vterm_free(vt_);
}

void TerminalHarness::on_vterm_output(const char* bytes, size_t len, void* self) {
  static_cast<TerminalHarness*>(self)->to_terminal_.append(bytes, len);
}

bool TerminalHarness::fail(std::string what) {
  error_ = "cannot start " + what;
  return false;
}

// The descriptors start() opens for the child, every one close-on-exec:
// the child places the ones it keeps on 0, 1 and 2, and the parent closes
// them once it has forked; and the report pipe's read end, the parent's.
struct TerminalHarness::ChildEnds {
  int slave = -1, in_read = -1, out_write = -1, report_write = -1;
  int report_read = -1;

  void close_child_ends() {
    close_fd(&slave);
    close_fd(&in_read);
    close_fd(&out_write);
    close_fd(&report_write);
  }
};

namespace {

// The first `count` processors of those the test may use.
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

}  // namespace

const char* TerminalHarness::open_terminal(const ProgramLaunch& launch, int* slave) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return "opening a pseudo-terminal";
  char slave_name[128];
  if (grantpt(master_) < 0 || unlockpt(master_) < 0 ||
      ptsname_r(master_, slave_name, sizeof slave_name) != 0)
    return "preparing the pseudo-terminal";
  // The slave is opened here, not in the child: while no slave is open a
  // read of the master fails with EIO, which would read as the end.
  *slave = open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (*slave < 0) return "opening the pseudo-terminal's slave side";
  termios t;
  if (tcgetattr(*slave, &t) < 0) return "reading the terminal modes";
  t.c_iflag |= ICRNL | IUTF8;
  t.c_oflag |= OPOST | ONLCR;
  t.c_lflag |= ICANON | ECHO | ECHOE | ISIG;
  if (tcsetattr(*slave, TCSANOW, &t) < 0) return "setting the terminal modes";
  // A second hold on the master, for reading the modes even after the
  // program's end (when the drained one is closed).
  modes_fd_ = fcntl(master_, F_DUPFD_CLOEXEC, 3);
  columns_ = launch.columns;
  rows_ = launch.rows;
  vterm_set_size(vt_, rows_, columns_);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  if (ioctl(master_, TIOCSWINSZ, &size) < 0) return "setting the terminal size";
  return nullptr;
}

const char* TerminalHarness::open_pipes(StdinSource source, ChildEnds* ends) {
  int p[2];
  if (!has_terminal_) {
    if (pipe2(p, O_CLOEXEC) < 0) return "making the output pipe";
    out_pipe_ = p[0];
    ends->out_write = p[1];
  }
  if (source == StdinSource::kPipe) {
    if (pipe2(p, O_CLOEXEC) < 0) return "making the input pipe";
    ends->in_read = p[0];
    stdin_pipe_ = p[1];
  }
  if (pipe2(p, O_CLOEXEC) < 0) return "making the report pipe";
  ends->report_read = p[0];
  ends->report_write = p[1];
  return nullptr;
}

bool TerminalHarness::abandon(ChildEnds* ends, const std::string& what) {
  const int e = errno;
  ends->close_child_ends();
  close_fd(&ends->report_read);
  close_fd(&master_);
  close_fd(&out_pipe_);
  close_fd(&stdin_pipe_);
  return fail(what + ": " + std::strerror(e));
}

bool TerminalHarness::await_exec(int report, const ProgramLaunch& launch) {
  // The report pipe ends without a word when exec succeeds.
  ChildFailure failure;
  ssize_t got;
  while ((got = read(report, &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  close_fd(&report);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    reap();
    close_fd(&master_);
    close_fd(&out_pipe_);
    close_fd(&stdin_pipe_);
    return fail(launch.path + ": " + describe_step(failure.step, launch) + ": " +
                std::strerror(failure.error_number));
  }
  if (master_ >= 0) set_nonblocking(master_);
  if (out_pipe_ >= 0) set_nonblocking(out_pipe_);
  if (stdin_pipe_ >= 0) set_nonblocking(stdin_pipe_);
  return true;
}

bool TerminalHarness::start(const ProgramLaunch& launch) {
  if (pid_ >= 0) return fail(launch.path + ": the harness has already started a program");
  const std::string& name = launch.path;
  has_terminal_ = launch.controlling_terminal;
  StdinSource source = launch.stdin_source;
  if (!has_terminal_ && source == StdinSource::kTerminal) source = StdinSource::kPipe;
  if (source == StdinSource::kFile && launch.stdin_path.empty())
    return fail(name + ": no standard input file named");

  ChildEnds ends;
  const char* failed = has_terminal_ ? open_terminal(launch, &ends.slave) : nullptr;
  if (failed == nullptr) failed = open_pipes(source, &ends);
  cpu_set_t cpus;
  if (failed == nullptr && launch.cpus > 0 && !first_cpus(launch.cpus, &cpus))
    failed = "reading the processors";
  if (failed != nullptr) return abandon(&ends, name + ": " + failed);

  std::vector<std::string> argv_strings{launch.path};
  argv_strings.insert(argv_strings.end(), launch.args.begin(), launch.args.end());
  std::vector<std::string> env_strings = child_environment(launch);
  const std::vector<char*> argv = pointers_to(argv_strings);
  const std::vector<char*> envp = pointers_to(env_strings);
  ChildPlan plan{};
  plan.terminal = has_terminal_;
  plan.slave = ends.slave;
  plan.stdin_fd = source == StdinSource::kPipe ? ends.in_read : ends.slave;
  plan.stdout_fd = has_terminal_ ? ends.slave : ends.out_write;
  plan.stdin_path = source == StdinSource::kFile ? launch.stdin_path.c_str() : nullptr;
  plan.stderr_path = launch.stderr_path.empty() ? nullptr : launch.stderr_path.c_str();
  plan.directory = launch.directory.empty() ? nullptr : launch.directory.c_str();
  plan.limits = launch.limits.data();
  plan.limit_count = launch.limits.size();
  plan.cpus = launch.cpus > 0 ? &cpus : nullptr;
  plan.path = launch.path.c_str();
  plan.argv = argv.data();
  plan.envp = envp.data();
  plan.report = ends.report_write;

  pid_ = fork();
  if (pid_ < 0) return abandon(&ends, name + ": fork");
  if (pid_ == 0) run_child(plan);
  ends.close_child_ends();
  return await_exec(ends.report_read, launch);
}

void TerminalHarness::read_from(int* fd) {
  char buf[kReadBlock];
  const ssize_t n = read(*fd, buf, sizeof buf);
  if (n > 0) {
    output_.append(buf, static_cast<size_t>(n));
    if (fd == &master_) vterm_input_write(vt_, buf, static_cast<size_t>(n));
    return;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // End of the pipe, or EIO from the master once no slave is open: the
  // kernel hands over all buffered output before it reports EIO.
  close_fd(fd);
}

void TerminalHarness::write_pending(int* fd, std::string* pending) {
  if (*fd < 0 || pending->empty()) return;
  const ssize_t n = write_without_sigpipe(*fd, pending->data(), pending->size());
  if (n > 0) {
    pending->erase(0, static_cast<size_t>(n));
  } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
    // Nobody reads any more: a closed pipe is given up, the master is left
    // for its read side to notice the end.
    pending->clear();
    if (fd != &master_) close_fd(fd);
  }
}

void TerminalHarness::notice_exit() {
  if (pid_ <= 0 || reaped_) return;
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      info.si_pid != pid_)
    return;
  // Still unreaped, the session's id can't have been reused: end whatever
  // the program left behind, which could hold the terminal open.
  kill_session(pid_);
  reap();
}

void TerminalHarness::reap() {
  int st;
  pid_t got;
  while ((got = waitpid(pid_, &st, 0)) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  if (got < 0) return;  // reaped elsewhere (SIGCHLD ignored): how is unknown
  if (WIFEXITED(st)) {
    status_.exited = true;
    status_.code = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    status_.signal = WTERMSIG(st);
  }
}

void TerminalHarness::pump(Millis slice) {
  write_pending(&master_, &to_terminal_);
  write_pending(&stdin_pipe_, &to_stdin_);
  pollfd fds[3];
  int* owners[3];
  nfds_t n = 0;
  auto watch = [&](int* fd, short events) {
    if (*fd < 0 || events == 0) return;
    fds[n] = pollfd{*fd, events, 0};
    owners[n++] = fd;
  };
  watch(&master_, static_cast<short>(POLLIN | (to_terminal_.empty() ? 0 : POLLOUT)));
  watch(&out_pipe_, POLLIN);
  watch(&stdin_pipe_, static_cast<short>(to_stdin_.empty() ? 0 : POLLOUT));
  if (poll(fds, n, static_cast<int>(slice.count())) > 0) {
    for (nfds_t i = 0; i < n; ++i) {
      int* fd = owners[i];
      const short ev = fds[i].revents;
      if (fd == &stdin_pipe_) {
        if (ev != 0) write_pending(fd, &to_stdin_);
        continue;
      }
      if (ev & (POLLIN | POLLHUP | POLLERR)) read_from(fd);
      if ((ev & POLLOUT) && fd == &master_) write_pending(fd, &to_terminal_);
    }
  }
  notice_exit();
}

bool TerminalHarness::finished() const {
  return pid_ < 0 || (reaped_ && master_ < 0 && out_pipe_ < 0);
}

bool TerminalHarness::flush(const std::string* pending, const int* fd, Millis timeout) {
  wait_until([&] { return pending->empty() || *fd < 0; }, timeout);
  return pending->empty() && *fd >= 0;
}

bool TerminalHarness::send(std::string_view bytes, Millis timeout) {
  if (!has_terminal_ || master_ < 0) return false;
  to_terminal_.append(bytes);
  return flush(&to_terminal_, &master_, timeout);
}

bool TerminalHarness::write_stdin(std::string_view bytes, Millis timeout) {
  if (stdin_pipe_ < 0) return false;
  to_stdin_.append(bytes);
  return flush(&to_stdin_, &stdin_pipe_, timeout);
}

bool TerminalHarness::close_stdin(Millis timeout) {
  if (stdin_pipe_ < 0) return false;
  const bool delivered = flush(&to_stdin_, &stdin_pipe_, timeout);
  to_stdin_.clear();
  close_fd(&stdin_pipe_);
  return delivered;
}

bool TerminalHarness::wait_until(const std::function<bool()>& done, Millis timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (finished()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    pump(std::min(kPollSlice, std::chrono::duration_cast<Millis>(deadline - now)));
  }
}

bool TerminalHarness::wait_for_text(std::string_view text, Millis timeout) {
  return wait_until(
      [&] {
        for (int row = 1; row <= rows_; ++row)
          if (row_text(row).find(text) != std::string::npos) return true;
        return false;
      },
      timeout);
}

bool TerminalHarness::wait_for_output(std::string_view bytes, Millis timeout) {
  return wait_until([&] { return output_.find(bytes) != std::string::npos; }, timeout);
}

ExitStatus TerminalHarness::wait_exit(Millis timeout) {
  if (pid_ <= 0) return status_;
  if (!wait_until([&] { return reaped_; }, timeout)) {
    kill_session(pid_);
    reap();
    status_.timed_out = true;
  }
  wait_until([&] { return finished(); }, kDrainLimit);
  return status_;
}

ScreenCell TerminalHarness::cell(int column, int row) const {
  ScreenCell out;
  VTermScreenCell c;
  if (column < 1 || column > columns_ || row < 1 || row > rows_ ||
      !vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c))
    return out;
  if (c.chars[0] == kWideRightHalf) {
    out.width = 0;  // libvterm says 1
  } else {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
      append_utf8(static_cast<char32_t>(c.chars[i]), &out.text);
    out.width = c.width;
  }
  out.fg = colour_of(c.fg);
  out.bg = colour_of(c.bg);
  out.bold = c.attrs.bold;
  out.blink = c.attrs.blink;
  out.underline = c.attrs.underline != VTERM_UNDERLINE_OFF;
  out.reverse = c.attrs.reverse;
  return out;
}

std::string TerminalHarness::row_text(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) {
    const ScreenCell c = cell(column, row);
    text += c.text.empty() ? " " : c.text;
    if (c.width > 1) column += c.width - 1;
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::vector<std::string> TerminalHarness::screen_lines() const {
  std::vector<std::string> lines;
  for (int row = 1; row <= rows_; ++row) lines.push_back(row_text(row));
  return lines;
}

std::string TerminalHarness::screen_dump() const {
  std::string dump;
  for (int row = 1; row <= rows_; ++row) {
    const std::string number = std::to_string(row);
    dump += std::string(3 - number.size(), ' ') + number + "|" + row_text(row) + "\n";
  }
  return dump;
}

bool TerminalHarness::resize(int columns, int rows) {
  if (master_ < 0) return false;
  columns_ = columns;
  rows_ = rows;
  vterm_set_size(vt_, rows_, columns_);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  return ioctl(master_, TIOCSWINSZ, &size) == 0;  // the kernel sends SIGWINCH
}

bool TerminalHarness::terminal_modes(termios* modes) const {
  return modes_fd_ >= 0 && tcgetattr(modes_fd_, modes) == 0;
}

ScreenPos TerminalHarness::cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return ScreenPos{pos.col + 1, pos.row + 1};
}

}  // namespace tweenoid
