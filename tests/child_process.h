// What the test programs that start children share: the child's signals
// reset as a shell would leave them, and writing to its pipe without dying
// of SIGPIPE when it ends before reading everything.
#ifndef TWEENOID_TESTS_CHILD_PROCESS_H_
#define TWEENOID_TESTS_CHILD_PROCESS_H_

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>

namespace tweenoid {

// In a child between fork and exec: unblocks every signal and gives each
// its default action, since the parent may block or ignore some (SIGPIPE
// above all), and both would pass to the program. Async-signal-safe.
inline void reset_signals_for_exec() {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) sigaction(s, &dfl, nullptr);
}

// write(2), but failing with EPIPE instead of raising SIGPIPE in the
// calling process: the signal is held back in this thread for the call,
// and a SIGPIPE it caused is taken off the pending set (unless one was
// pending already). Other threads and the signal's disposition are left
// alone, so a child started later gets the default as usual.
inline ssize_t write_without_sigpipe(int fd, const char* data, size_t n) {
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

#endif  // TWEENOID_TESTS_CHILD_PROCESS_H_
