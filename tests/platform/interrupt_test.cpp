#include "platform/interrupt.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace tweenoid {
namespace {

// The child's side of the test below; everything here is async-signal-safe
// but the thread's start.
std::atomic<int> g_cleanup_began{0};
std::atomic<pid_t> g_second_thread{0};
int g_report = -1;

// Whether thread `tid` of this process has `sig` blocked, as it has while
// it handles it.
bool blocks(pid_t tid, int sig) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/status", static_cast<int>(tid));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[4096];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  const char* line = std::strstr(text, "SigBlk:");
  if (line == nullptr) return false;
  const unsigned long long mask = std::strtoull(line + 7, nullptr, 16);
  return (mask >> (sig - 1)) & 1;
}

// A cleanup that takes its time (many temporaries, a slow disk), during
// which the second thread crashes and its handler runs.
void slow_cleanup() {
  g_cleanup_began.store(1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!blocks(g_second_thread.load(), SIGSEGV) && std::chrono::steady_clock::now() < deadline) {
  }
  // Long after that handler would have ended the process had it not
  // waited for this one.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
  while (std::chrono::steady_clock::now() < end) {
  }
  const char done[] = "cleanup done";
  ssize_t ignored = write(g_report, done, sizeof done - 1);
  (void)ignored;
}

[[noreturn]] void crash_during_cleanup() {
  interrupt_install();
  interrupt_set_cleanup(slow_cleanup);
  std::thread second([] {
    g_second_thread.store(gettid());
    while (g_cleanup_began.load() == 0) {
    }
    raise(SIGSEGV);
  });
  while (g_second_thread.load() == 0) {
  }
  raise(SIGUSR1);
  _exit(3);  // not reached: the signal ends the process
}

// Two threads' signals at once (a Ctrl-C and a crash, two crashing
// workers): the second waits for the first's cleanup, which is done once,
// before the process ends.
TEST(InterruptTest, ASecondThreadsSignalWaitsForTheCleanup) {
  int report[2];
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    close(report[0]);
    g_report = report[1];
    crash_during_cleanup();
  }
  close(report[1]);
  std::string got;
  char buf[64];
  ssize_t n;
  while ((n = read(report[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_TRUE(WTERMSIG(status) == SIGUSR1 || WTERMSIG(status) == SIGSEGV) << WTERMSIG(status);
  EXPECT_EQ(got, "cleanup done");
}

}  // namespace
}  // namespace tweenoid
