// Starting a program in a child process and learning how it ended: the one
// way the terminal harness, the cross check and the whole-run bench start
// the programs they try. It needs nothing beyond the C++ library and the
// system's calls, so that the cross check builds with the tool alone.
//
// The child starts as from a shell: in a new session (with the
// pseudo-terminal as its controlling terminal, or with none), with every
// signal at its default and none blocked, in the directory and with the
// environment, the standard streams, the resource limits and the
// processors asked for. start() returns once the program is executing or
// the child has said which step failed and why; nothing here prints.
// What the child's streams carry is the caller's to read and write, on the
// parent's ends of its pipes and terminal, which the caller then owns.
#ifndef TWEENOID_TESTS_SUPPORT_CHILD_PROCESS_H_
#define TWEENOID_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tweenoid {

// A resource limit set (soft and hard) in the program before it starts.
struct ResourceLimit {
  int resource;  // RLIMIT_FSIZE, ...
  rlim_t value;
};

struct ChildLaunch {
  std::vector<std::string> argv;  // argv[0] is the program's path, not searched on PATH
  std::string directory;          // working directory; empty: the caller's

  // The environment: the caller's own (or none at all, without
  // `inherit_environment`), then these changes in order: a value sets the
  // variable, none unsets it.
  bool inherit_environment = true;
  std::vector<std::pair<std::string, std::optional<std::string>>> env_changes;

  // A pseudo-terminal as the program's controlling terminal, of this size,
  // in canonical mode with echo as a real one (Enter's "\r" is turned
  // into "\n", output "\n" into "\r\n"); without one the program has no
  // controlling terminal at all.
  bool terminal = false;
  int columns = 80, rows = 25;

  // Where the standard streams come from and go: the terminal, a pipe, a
  // file (opened in `directory`, as a shell's redirections of a command
  // run there would be: for input read, for output created or emptied),
  // /dev/null, or (standard error only) where standard output goes.
  enum class Stream { kTerminal, kPipe, kFile, kNull, kLikeOutput };
  Stream in = Stream::kPipe, out = Stream::kPipe, err = Stream::kLikeOutput;
  std::string in_path, err_path;  // for kFile

  // A pipe whose write end is open in the program as descriptor 3 until it
  // (and whatever inherited it) has ended, so that its hang-up tells the
  // end without a wait.
  bool lifeline = false;

  std::vector<ResourceLimit> limits;
  // When above 0, the program runs on the first `cpus` processors of
  // those the caller may use.
  int cpus = 0;
};

// The parent's ends of the child's streams, -1 where there is none; the
// caller closes them. `terminal` is the pseudo-terminal's master side.
struct ChildEnds {
  int terminal = -1;
  int in = -1;  // the write end of standard input's pipe
  int out = -1, err = -1;
  int lifeline = -1;
};

// How the program ended.
struct ExitStatus {
  bool timed_out = false;  // still running at the deadline, then killed
  bool exited = false;     // ended by exit(); `code` is its status
  int code = -1;
  int signal = 0;          // the signal that ended it, else 0
  int wait_status = 0;     // as waitpid gives it
  double cpu_seconds = 0;  // user and system time of the program
  long peak_kib = 0;       // its largest resident set
  // "exit 3", "signal 11", "timed out, signal 9": for messages.
  std::string describe() const;
};

class ChildProcess {
 public:
  ChildProcess() = default;
  // Kills the program, and every process of its session, if it is still
  // running, and waits for its end.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the program. Returns false when it could not be started (the
  // terminal, a pipe, a redirection file, the directory, a limit, the
  // processors or the exec failed), with *error saying which step failed
  // and why ("PATH: executing it: No such file or directory"); *ends are
  // then all -1. Call once.
  bool start(const ChildLaunch& launch, ChildEnds* ends, std::string* error);

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }

  // Whether the program has ended, without waiting and without taking its
  // status: the session's number stays its own until wait().
  bool has_ended() const;

  // Kills the program's process group and every other process of its
  // session: what a shell run as the program started, each job in a group
  // of its own. Only while the program is not yet waited for, when the
  // session's number can't be another's.
  void kill_session();

  // Waits for the program's end and returns how it ended; later calls
  // return the same. `timed_out` is the caller's to set.
  ExitStatus wait();
  bool waited() const { return waited_; }

 private:
  pid_t pid_ = -1;
  bool waited_ = false;
  ExitStatus status_;
};

// write(2) on `fd`, but failing with EPIPE instead of raising SIGPIPE in
// the calling process when the reader is gone: the signal is held back in
// this thread for the call and taken off the pending set (unless one was
// pending already). Other threads and the signal's disposition are left
// alone.
ssize_t write_without_sigpipe(int fd, const char* data, size_t n);

}  // namespace tweenoid

#endif  // TWEENOID_TESTS_SUPPORT_CHILD_PROCESS_H_
