#include "platform/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace tweenoid {

namespace {

// The signals whose default action ends the process, and which can be
// caught. The first group is caused by the thread that receives it.
constexpr int kCrashSignals[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,
    SIGTERM,   SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

void (*volatile g_restore)() = nullptr;
void (*volatile g_take)() = nullptr;
void (*volatile g_cleanup)() = nullptr;
volatile sig_atomic_t g_repaint = 0;
volatile sig_atomic_t g_ending = 0;
bool g_installed = false;

// Ends the program by `sig`'s default action, now. The first process of a
// PID namespace (a container's) is spared signals left to their default
// action, so there it ends with the status a shell gives a death by that
// signal instead of going on without the temporaries just removed.
void end_by(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

void on_ending(int sig) {
  // A second signal while the first is handled (another thread's crash,
  // say) only waits for the first to finish the job.
  if (!g_ending) {
    g_ending = 1;
    if (void (*cleanup)() = g_cleanup) cleanup();
    if (void (*restore)() = g_restore) restore();
  }
  end_by(sig);
}

void install(int sig, void (*handler)(int)) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigaction(sig, nullptr, &sa);
  if (sa.sa_handler == SIG_IGN) return;  // left ignored by whoever started us
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a wait for input wakes up
  sigaction(sig, &sa, nullptr);
}

void on_continue(int) {
  const int saved = errno;
  if (void (*take)() = g_take) take();
  g_repaint = 1;
  errno = saved;
}

void on_stop(int) {
  const int saved = errno;
  if (void (*restore)() = g_restore) restore();
  // Stop by the default action, then carry on here once continued.
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  install(SIGTSTP, on_stop);
  errno = saved;
  on_continue(SIGCONT);
}

void on_resize(int) { g_repaint = 1; }

}  // namespace

void interrupt_install() {
  if (g_installed) return;
  g_installed = true;
  for (int sig : kCrashSignals) install(sig, on_ending);
  for (int sig : kEndingSignals) install(sig, on_ending);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install(sig, on_ending);
  signal(SIGXFSZ, SIG_IGN);
  install(SIGTSTP, on_stop);
  install(SIGCONT, on_continue);
  install(SIGWINCH, on_resize);
}

void interrupt_set_terminal_hooks(void (*restore)(), void (*take)()) {
  g_restore = restore;
  g_take = take;
}

void interrupt_set_cleanup(void (*cleanup)()) { g_cleanup = cleanup; }

bool interrupt_take_repaint() {
  if (!g_repaint) return false;
  g_repaint = 0;
  return true;
}

namespace {

sigset_t program_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEndingSignals) sigaddset(&set, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
  for (int sig : {SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&set, sig);
  return set;
}

}  // namespace

void interrupt_block_in_this_thread() {
  const sigset_t set = program_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void interrupt_unblock_in_this_thread() {
  const sigset_t set = program_signals();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace tweenoid
