#include "platform/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace tweenoid {

namespace {

// The signals that end a program: asked to stop, and crashed.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE};
constexpr size_t kPathMax = 4096 + 64;

volatile sig_atomic_t g_terminal_fd = -1;
const char* volatile g_restore = nullptr;
// The path is written only while the handlers cannot be in it (it is set
// between frames, on the one thread), and read only by them.
char g_partial[kPathMax];
volatile sig_atomic_t g_have_partial = 0;
bool g_installed = false;

void on_signal(int sig) {
  const int fd = g_terminal_fd;
  const char* restore = g_restore;
  if (fd >= 0 && restore != nullptr) {
    ssize_t ignored = write(fd, restore, std::strlen(restore));
    (void)ignored;
  }
  if (g_have_partial) unlink(g_partial);
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void interrupt_install() {
  if (g_installed) return;
  g_installed = true;
  for (int sig : kSignals) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sigaction(sig, nullptr, &sa);
    if (sa.sa_handler == SIG_IGN) continue;  // left ignored by whoever started us (nohup)
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(sig, &sa, nullptr);
  }
}

void interrupt_set_terminal(int fd, const char* restore) {
  g_restore = restore;
  g_terminal_fd = fd;
}

void interrupt_set_partial_file(const char* path) {
  g_have_partial = 0;
  if (path == nullptr) return;
  const size_t n = std::strlen(path);
  if (n >= kPathMax) return;
  std::memcpy(g_partial, path, n + 1);
  g_have_partial = 1;
}

}  // namespace tweenoid
