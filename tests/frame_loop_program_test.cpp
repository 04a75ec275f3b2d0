// The program's frame loop where the system is short or hostile: a memory
// limit, a signal as the workers start, another run of the same output in
// another PID namespace. Each runs the program itself, its answers from a
// pipe and no terminal, in a directory of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/terminal_harness.h"

namespace tweenoid {
namespace {

constexpr Millis kRunTimeout{30000};
constexpr char kTriangle[] = "1 2 3 4 5 6 7 8 9\n";
constexpr char kFrame[] =
    " 1.0000  2.0000  3.0000\r\n 4.0000  5.0000  6.0000\r\n 7.0000  8.0000  9.0000\r\n\r\n";

ProgramLaunch launch_in(const TempDir& dir, const std::string& errors) {
  ProgramLaunch l;
  l.path = TWEENOID_PROGRAM;
  l.directory = dir.path().string();
  l.controlling_terminal = false;
  l.stdin_source = StdinSource::kPipe;
  l.stderr_path = errors;
  return l;
}

bool start(TerminalHarness* term, const ProgramLaunch& l, const std::string& answers) {
  if (!term->start(l)) {
    ADD_FAILURE() << term->error();
    return false;
  }
  return term->write_stdin(answers) && term->close_stdin();
}

std::vector<std::string> hidden_files(const TempDir& dir) {
  std::vector<std::string> out;
  for (const std::string& name : dir.names()) {
    if (name[0] == '.') out.push_back(name);
  }
  return out;
}

// The frames of output `f` left: f000.raw to f(j-1).raw, each the whole
// frame of the one-triangle object. Returns j.
int complete_prefix(const TempDir& dir) {
  int j = 0;
  for (;; ++j) {
    char name[32];
    std::snprintf(name, sizeof name, "f%.3d.raw", j);
    if (!dir.exists(name)) break;
    EXPECT_EQ(dir.read(name), kFrame) << name;
  }
  for (const std::string& name : dir.names()) {
    if (name.size() > 1 && name[0] == 'f' && name.find(".raw") != std::string::npos) {
      const int k = std::atoi(name.c_str() + 1);
      EXPECT_LT(k, j) << name << " beyond the complete frames";
    }
  }
  return j;
}

// Under a memory limit the run uses the workers it can have, or ends with
// one message and exit status 1; it never dies of a thread or an
// allocation it could not get, and leaves only complete frames.
TEST(FrameLoopProgramTest, AMemoryLimitTakesFewerWorkersOrOneMessage) {
  const rlim_t kLimitsMiB[] = {8, 12, 20, 40, 80, 120, 160, 200, 220, 300};
  int completed = 0;
  for (const rlim_t mib : kLimitsMiB) {
    TempDir dir;
    for (const char* name : {"cube.raw", "sphere.raw"}) {
      std::filesystem::copy_file(std::filesystem::path(TWEENOID_EXAMPLES) / name,
                                 dir.path() / name);
    }
    ProgramLaunch l = launch_in(dir, "errors.txt");
    l.limits.push_back({RLIMIT_AS, mib << 20});
    TerminalHarness term;
    ASSERT_TRUE(start(&term, l, "cube.raw sphere.raw m 24\n"));
    const ExitStatus status = term.wait_exit(kRunTimeout);
    const std::string what = "under a limit of " + std::to_string(mib) + " MiB";
    const std::string errors = dir.read("errors.txt");
    EXPECT_TRUE(hidden_files(dir).empty()) << what;
    if (status.exited && status.code == 127) continue;  // the loader itself had no room
    ASSERT_TRUE(status.exited) << status.describe() << " " << what << ": " << errors;
    if (status.code == 0) {
      EXPECT_EQ(errors, "") << what;
      EXPECT_TRUE(dir.exists("m024.raw")) << what;
      ++completed;
    } else {
      EXPECT_EQ(status.code, 1) << what;
      EXPECT_EQ(errors.rfind("Σ ", 0), 0u) << what << ": " << errors;
      EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << what << ": " << errors;
    }
  }
  // From some limit on, every run completes.
  EXPECT_GE(completed, 6);
}

// A signal that comes while the workers start and make the first
// temporaries finds every temporary made known to its handler: none is
// left. The program is stopped the moment its first temporary exists,
// again and again, at either of two signals.
TEST(FrameLoopProgramTest, ASignalAsTheWorkersStartLeavesNoTemporary) {
  constexpr int kTries = 40;
  int caught = 0;
  for (int t = 0; t < kTries; ++t) {
    TempDir dir;
    dir.write("one.raw", kTriangle);
    TerminalHarness term;
    ASSERT_TRUE(start(&term, launch_in(dir, "errors.txt"), "one.raw one.raw f 32767\n"));
    const bool started =
        term.wait_until([&] { return !hidden_files(dir).empty(); }, kRunTimeout);
    kill(term.pid(), t % 2 ? SIGINT : SIGTERM);
    const ExitStatus status = term.wait_exit(kRunTimeout);
    if (started && status.signal != 0) ++caught;
    EXPECT_TRUE(hidden_files(dir).empty()) << "try " << t << ": " << status.describe();
    complete_prefix(dir);
  }
  EXPECT_GT(caught, kTries / 2);  // most tries did land as the run began
}

// Whether this test process may make PID namespaces (root, and unshare on
// the PATH that works here).
std::string why_no_pid_namespace() {
  if (geteuid() != 0) return "needs root to make a PID namespace with unshare";
  if (!std::filesystem::exists("/usr/bin/unshare")) return "no /usr/bin/unshare";
  if (std::system("/usr/bin/unshare --pid --fork /bin/true >/dev/null 2>&1") != 0)
    return "unshare --pid does not work here";
  return "";
}

// The one child of process `pid` (unshare's: the program).
pid_t only_child(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t child = -1;
  in >> child;
  return child;
}

// Two runs of the same output, each the first process of a PID namespace
// of its own, so that both have process number 1: the second, as it
// starts, must take none of the first one's temporaries for a dead run's
// (their process number is its own), and the first goes on unharmed.
TEST(FrameLoopProgramTest, ARunInAnotherPidNamespaceLeavesALiveRunsTemporaries) {
  const std::string why = why_no_pid_namespace();
  if (!why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  dir.write("one.raw", kTriangle);
  auto in_namespace = [&](const std::string& errors) {
    ProgramLaunch l = launch_in(dir, errors);
    l.cpus = 3;
    l.args = {"--pid", "--fork", TWEENOID_PROGRAM};
    l.path = "/usr/bin/unshare";
    return l;
  };
  TerminalHarness first;
  ASSERT_TRUE(start(&first, in_namespace("first.txt"), "one.raw one.raw f 32767\n"));
  auto has_frame = [&](int k) {
    char name[32];
    std::snprintf(name, sizeof name, "f%.3d.raw", k);
    return dir.exists(name);
  };
  // Between two passes a run may have no temporary for a moment: wait for
  // one of the first run's temporaries, numbered 1, well into the run.
  ASSERT_TRUE(first.wait_until([&] { return has_frame(200) && !hidden_files(dir).empty(); },
                               kRunTimeout));
  TerminalHarness second;
  ASSERT_TRUE(start(&second, in_namespace("second.txt"), "one.raw one.raw f 0\n"));
  EXPECT_EQ(second.wait_exit(kRunTimeout).describe(), "exit 0") << dir.read("second.txt");
  // The first run goes on: the temporaries it had then are renamed.
  ASSERT_TRUE(first.wait_until([&] { return has_frame(2000); }, kRunTimeout))
      << dir.read("first.txt");
  const pid_t program = only_child(first.pid());
  ASSERT_GT(program, 0);
  kill(program, SIGTERM);
  first.wait_exit(kRunTimeout);
  EXPECT_EQ(dir.read("first.txt"), "");
  EXPECT_TRUE(hidden_files(dir).empty());
  EXPECT_GE(complete_prefix(dir), 2000);
}

}  // namespace
}  // namespace tweenoid
