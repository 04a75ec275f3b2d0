#include "platform/staged_cleanup.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/signal_end.h"

namespace tweenoid {
namespace staged_cleanup {

namespace {

// The signals whose default action ends the process, and which can be
// caught: those caused by the thread that receives it, then the others.
constexpr int kEndingSignals[] = {
    SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,  SIGSEGV, SIGSYS,    SIGHUP,  SIGINT, SIGQUIT,
    SIGUSR1,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// How long a handler waits for the Sections under way. A thread inside
// one is in a file call (an open, a rename, an unlink), which a slow disk
// may stretch, but a program asked to end must end.
constexpr long kSectionWaitMillis = 2000;

// The registered paths, in chunks that are never freed or moved, so that a
// handler can walk them whatever other threads do. A slot holds a path of
// its own (new[]) or null.
constexpr size_t kChunkSlots = 64;
struct Chunk {
  std::atomic<char*> slot[kChunkSlots] = {};
  std::atomic<Chunk*> next{nullptr};
};
Chunk g_first;
std::mutex g_adding;     // one thread at a time finds a slot and adds a chunk
size_t g_free_hint = 0;  // no free slot below it (under g_adding)

std::atomic<bool> g_ending{false};  // a handler has begun
std::atomic<bool> g_done{false};    // and has removed the temporaries
std::atomic<int> g_sections{0};     // threads inside a Section
thread_local int t_depth = 0;       // this thread's Sections, nested
thread_local sigset_t t_mask;       // its signal mask before the outermost
// A fault's signal sent from outside (kill -SEGV) that met this thread
// inside a Section: taken once the Section ends.
thread_local volatile sig_atomic_t t_deferred = 0;

// Whether `sig` is one a thread causes itself (a fault), which can't wait.
bool is_caused_by_thread(int sig) {
  return sig == SIGILL || sig == SIGTRAP || sig == SIGABRT || sig == SIGBUS || sig == SIGFPE ||
         sig == SIGSEGV || sig == SIGSYS;
}

Chunk* chunk_of(size_t handle) {
  Chunk* c = &g_first;
  for (size_t k = handle / kChunkSlots; k > 0; --k) c = c->next.load();
  return c;
}

long millis_now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Waits until `done()` or the wait is over, a millisecond at a time.
template <class Done>
void wait_for(Done done) {
  const long until = millis_now() + kSectionWaitMillis;
  while (!done() && millis_now() < until) poll(nullptr, 0, 1);
}

void on_ending(int sig, siginfo_t* info, void*) {
  // The signals of faults can't be held back in a Section, since a real
  // fault there could not wait; but one sent by another process may wait
  // for the Section's end like any other, or the temporary that this
  // thread is making would be made unregistered.
  if (t_depth > 0 && info != nullptr && info->si_code <= 0) {
    t_deferred = sig;
    return;
  }
  const int saved = errno;
  remove_all();
  errno = saved;
  end_by_signal(sig);
}

}  // namespace

void remove_all() {
  if (!g_ending.exchange(true)) {
    // A Section of this very thread, interrupted by a fault of its own,
    // cannot end: it is not waited for.
    const int own = t_depth > 0 ? 1 : 0;
    wait_for([own] { return g_sections.load() <= own; });
    for (Chunk* c = &g_first; c != nullptr; c = c->next.load()) {
      for (std::atomic<char*>& s : c->slot) {
        if (const char* path = s.load()) unlink(path);
      }
    }
    g_done.store(true);
  } else {
    // Another thread's signal is being handled: let it finish the job.
    wait_for([] { return g_done.load(); });
  }
}

void install() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto catch_it = [](int sig) {
      struct sigaction sa;
      std::memset(&sa, 0, sizeof sa);
      sigaction(sig, nullptr, &sa);
      if (sa.sa_handler == SIG_IGN) return;  // left ignored by whoever started us
      sa.sa_sigaction = on_ending;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = SA_SIGINFO;
      sigaction(sig, &sa, nullptr);
    };
    for (int sig : kEndingSignals) catch_it(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) catch_it(sig);
    signal(SIGXFSZ, SIG_IGN);
  });
}

Section::Section() {
  if (t_depth++ > 0) return;
  // The signals that come from outside wait while this thread is inside:
  // a handler run here could not wait for this Section to end. They go
  // to another thread, or come when it ends.
  sigset_t outside;
  sigemptyset(&outside);
  for (int sig : kEndingSignals) {
    if (!is_caused_by_thread(sig)) sigaddset(&outside, sig);
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&outside, sig);
  pthread_sigmask(SIG_BLOCK, &outside, &t_mask);
  g_sections.fetch_add(1);
  if (g_ending.load()) {
    // The handler may have removed the temporaries already: nothing new
    // may be made. The program is ending.
    g_sections.fetch_sub(1);
    for (;;) pause();
  }
}

Section::~Section() {
  if (--t_depth > 0) return;
  g_sections.fetch_sub(1);
  pthread_sigmask(SIG_SETMASK, &t_mask, nullptr);
  if (const int sig = t_deferred) {
    t_deferred = 0;
    raise(sig);
  }
}

size_t add(const char* path) {
  const size_t n = std::strlen(path) + 1;
  char* copy = new char[n];
  std::memcpy(copy, path, n);
  std::lock_guard<std::mutex> lock(g_adding);
  Chunk* c = &g_first;
  size_t base = 0;
  // The chunks before the hint are full; the last one may be full too,
  // with none after it yet.
  for (; base + kChunkSlots <= g_free_hint && c->next.load() != nullptr; base += kChunkSlots) {
    c = c->next.load();
  }
  for (;; base += kChunkSlots) {
    for (size_t i = 0; i < kChunkSlots; ++i) {
      if (c->slot[i].load() == nullptr) {
        c->slot[i].store(copy);
        g_free_hint = base + i + 1;
        return base + i;
      }
    }
    Chunk* next = c->next.load();
    if (next == nullptr) {
      next = new Chunk;
      c->next.store(next);
    }
    c = next;
  }
}

void forget(size_t handle) {
  char* path = chunk_of(handle)->slot[handle % kChunkSlots].exchange(nullptr);
  delete[] path;
  std::lock_guard<std::mutex> lock(g_adding);
  if (handle < g_free_hint) g_free_hint = handle;
}

}  // namespace staged_cleanup
}  // namespace tweenoid
