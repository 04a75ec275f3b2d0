#include "platform/interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "platform/signal_end.h"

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

// The stop thread needs little: a poll, a signal, a read.
constexpr size_t kStopThreadStack = size_t{64} << 10;

// What the handlers share with the threads that set it. Lock-free atomics
// are safe in a handler, and a handler on another thread (a crash in a
// worker) sees what was stored before, not a torn or stale value.
using Hook = void (*)();
static_assert(std::atomic<Hook>::is_always_lock_free, "the hooks are read in signal handlers");
static_assert(std::atomic<pid_t>::is_always_lock_free, "the owner is set in signal handlers");
std::atomic<Hook> g_restore{nullptr};
std::atomic<Hook> g_take{nullptr};
std::atomic<Hook> g_cleanup{nullptr};
std::atomic<int> g_repaint{0};
// A pipe that gets a byte with every repaint request, so that a wait for
// input wakes for one that came just before it began.
int g_wake[2] = {-1, -1};
// The thread that took on the ending (0 before one did), and whether it
// has finished the cleanup and the restore.
std::atomic<pid_t> g_ending_thread{0};
std::atomic<int> g_ending_done{0};
bool g_installed = false;

// The thread that installed the handlers (the program's first), and a
// signalfd of SIGTSTP, which the stop thread polls.
pthread_t g_first_thread;
int g_stop_fd = -1;

// Sets `handler` for `sig`, with `also` blocked while it runs (the signal
// itself is blocked then too). No SA_RESTART: a wait for input wakes up.
void set_handler(int sig, void (*handler)(int), std::initializer_list<int> also = {}) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  for (int s : also) sigaddset(&sa.sa_mask, s);
  sa.sa_flags = 0;
  sigaction(sig, &sa, nullptr);
}

bool left_ignored(int sig) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigaction(sig, nullptr, &sa);
  return sa.sa_handler == SIG_IGN;  // by whoever started us (nohup)
}

// As set_handler, unless whoever started the program left `sig` ignored.
void install(int sig, void (*handler)(int), std::initializer_list<int> also = {}) {
  if (!left_ignored(sig)) set_handler(sig, handler, also);
}

// The same for a handler that is told who sent the signal.
void install_told(int sig, void (*handler)(int, siginfo_t*, void*)) {
  if (left_ignored(sig)) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO;
  sigaction(sig, &sa, nullptr);
}

void mask(int how, int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(how, &set, nullptr);
}

void on_ending(int sig, siginfo_t* info, void*) {
  // Sent to the process from outside (kill), and caught by another thread
  // than the program's first (a worker, which blocks the other ending
  // signals but can't block those of a crash): the first thread is the one
  // to end it, since it makes the frames' temporaries, and none can be
  // made while it does the cleanup. A real crash (or a signal the thread
  // sent itself, as abort() does) stays where it happened.
  if ((info->si_code == SI_USER || info->si_code == SI_QUEUE) &&
      !pthread_equal(pthread_self(), g_first_thread)) {
    pthread_kill(g_first_thread, sig);
    return;
  }
  // One thread does the job, once: the first to swap its number in. Another
  // thread's signal meanwhile (two workers crashing at once, a crash during
  // a Ctrl-C) waits for that job to be done, so that its default action
  // can't end the process half-way through it; the job's own thread
  // meeting a second signal (a crash in the cleanup) goes straight on.
  const pid_t me = gettid();
  pid_t owner = 0;
  if (g_ending_thread.compare_exchange_strong(owner, me)) {
    if (Hook cleanup = g_cleanup.load()) cleanup();
    if (Hook restore = g_restore.load()) restore();
    g_ending_done.store(1);
  } else if (owner != me) {
    while (g_ending_done.load() == 0) sched_yield();
  }
  end_by_signal(sig);
}

void ask_for_repaint() {
  g_repaint.store(1);
  const char wake = 1;
  if (g_wake[1] >= 0) {
    ssize_t ignored = ::write(g_wake[1], &wake, 1);  // a full pipe wakes already
    (void)ignored;
  }
}

void take_and_repaint() {
  if (Hook take = g_take.load()) take();
  ask_for_repaint();
}

void on_continue(int) {
  const int saved = errno;
  take_and_repaint();
  errno = saved;
}

void on_resize(int) {
  const int saved = errno;
  ask_for_repaint();
  errno = saved;
}

// Ctrl-Z. Its SIGTSTP is kept blocked in every thread, so that it waits,
// pending, until the terminal is restored; then the program's thread lets
// it in, and its default action stops the process. Under a wrapper that
// stops at once (a shell script, make) the shell can continue the job
// before that: its SIGCONT then drops the pending SIGTSTP, as the kernel
// drops a pending stop, and the program goes on instead of stopping with
// no one left to continue it. (A handler that stopped the process itself
// would generate a new SIGTSTP, and that one drops a SIGCONT come before
// it.) A process group with no shell above it (orphaned) is not stopped
// at all: the kernel drops the signal then too.
//
// Where the program waits for input it polls for the pending signal too
// and takes the stop itself, before anything more is read: a read that
// went on waiting would take the shell's input once the shell has the
// terminal. Elsewhere (the frame loop) the stop thread sees the signal
// pending and asks the program's thread, with kStopRequest, to take it in
// a handler, as a signal that ends the program is handled: nothing else is
// drawn on the terminal between the restore and the stop.
constexpr int kStopRequest = SIGURG;  // ignored by default: a stray one does nothing

int g_stop_done[2] = {-1, -1};  // a pipe: the request is done

bool stop_pending() {
  sigset_t pending;
  sigemptyset(&pending);
  return sigpending(&pending) == 0 && sigismember(&pending, SIGTSTP);
}

// In the program's thread: restores the terminal, lets the pending SIGTSTP
// in (the process stops there unless it was dropped meanwhile), and takes
// the terminal again.
void take_pending_stop() {
  if (!stop_pending()) return;
  if (Hook restore = g_restore.load()) restore();
  mask(SIG_UNBLOCK, SIGTSTP);  // stopped here, if still pending
  mask(SIG_BLOCK, SIGTSTP);
  take_and_repaint();
}

// Runs in the program's thread with SIGCONT blocked too.
void on_stop_request(int) {
  const int saved = errno;
  take_pending_stop();
  const char done = 1;
  ssize_t ignored = ::write(g_stop_done[1], &done, 1);
  (void)ignored;
  errno = saved;
}

void* stop_thread(void*) {
  for (;;) {
    // Readable while a SIGTSTP is pending; it is not read, but let in.
    pollfd p = {g_stop_fd, POLLIN, 0};
    if (poll(&p, 1, -1) != 1) continue;
    if (!(p.revents & POLLIN)) return nullptr;
    pthread_kill(g_first_thread, kStopRequest);
    char done;
    while (::read(g_stop_done[0], &done, 1) < 0 && errno == EINTR) {
    }
  }
}

// The stop thread, with every signal blocked: those are for the others.
bool start_stop_thread() {
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  g_stop_fd = signalfd(-1, &tstp, SFD_CLOEXEC);
  if (g_stop_fd < 0) return false;
  if (pipe2(g_stop_done, O_CLOEXEC) != 0) {
    ::close(g_stop_fd);
    return false;
  }
  set_handler(kStopRequest, on_stop_request, {SIGCONT});
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kStopThreadStack);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const bool started = pthread_create(&thread, &attr, stop_thread, nullptr) == 0;
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (!started) {
    signal(kStopRequest, SIG_DFL);
    for (int fd : {g_stop_fd, g_stop_done[0], g_stop_done[1]}) ::close(fd);
  }
  return started;
}

// Where no thread can be started: the same in a handler, whose own stop
// can still meet the shell's SIGCONT first. It is made pending at once,
// before the terminal is restored, so that only a SIGCONT in the moment
// before is lost; one that came before that is seen, and cancels the stop.
void on_stop(int) {
  const int saved = errno;
  sigset_t pending;
  sigemptyset(&pending);
  const bool continued = sigpending(&pending) == 0 && sigismember(&pending, SIGCONT);
  if (!continued) raise(SIGTSTP);  // pending: SIGTSTP is blocked in its handler
  if (Hook restore = g_restore.load()) restore();
  signal(SIGTSTP, SIG_DFL);
  mask(SIG_UNBLOCK, SIGTSTP);  // stopped here, if still pending
  set_handler(SIGTSTP, on_stop, {SIGCONT});
  take_and_repaint();
  errno = saved;
}

}  // namespace

void interrupt_install() {
  if (g_installed) return;
  g_installed = true;
  g_first_thread = pthread_self();
  for (int sig : kCrashSignals) install_told(sig, on_ending);
  for (int sig : kEndingSignals) install_told(sig, on_ending);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) install_told(sig, on_ending);
  signal(SIGXFSZ, SIG_IGN);
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  install(SIGCONT, on_continue, {SIGTSTP});
  install(SIGWINCH, on_resize);
  if (!left_ignored(SIGTSTP)) {
    mask(SIG_BLOCK, SIGTSTP);
    if (!start_stop_thread()) {
      set_handler(SIGTSTP, on_stop, {SIGCONT});
      mask(SIG_UNBLOCK, SIGTSTP);
    }
  }
}

bool interrupt_wait_for_input(int fd) {
  pollfd p[3] = {{fd, POLLIN, 0}, {g_stop_fd, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
  if (poll(p, 3, -1) < 0) return false;  // a signal
  if (p[1].revents & POLLIN) {
    // The stop thread's request for the same stop waits until it is taken,
    // and then finds nothing to do.
    sigset_t request, old;
    sigemptyset(&request);
    sigaddset(&request, kStopRequest);
    pthread_sigmask(SIG_BLOCK, &request, &old);
    take_pending_stop();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return false;
  }
  if (p[2].revents & POLLIN) {
    char drained[64];
    while (::read(g_wake[0], drained, sizeof drained) > 0) {
    }
    return false;
  }
  return true;  // input, its end or an error, for the read to tell
}

void interrupt_set_terminal_hooks(void (*restore)(), void (*take)()) {
  g_restore.store(restore);
  g_take.store(take);
}

void interrupt_set_cleanup(void (*cleanup)()) { g_cleanup.store(cleanup); }

bool interrupt_take_repaint() { return g_repaint.exchange(0) != 0; }

namespace {

// The mask a thread had before interrupt_block_in_this_thread.
thread_local sigset_t t_mask_before;

}  // namespace

void interrupt_block_in_this_thread() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEndingSignals) sigaddset(&set, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
  for (int sig : {SIGTSTP, SIGCONT, SIGWINCH}) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, &t_mask_before);
}

void interrupt_unblock_in_this_thread() { pthread_sigmask(SIG_SETMASK, &t_mask_before, nullptr); }

}  // namespace tweenoid
