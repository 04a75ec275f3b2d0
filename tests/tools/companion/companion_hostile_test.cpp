// The companion programs in odd situations: names with control bytes, a
// signal in the middle of a run, a memory limit, an input that does not
// come. Whatever happens, one message, and no hidden temporary left.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>
#include <vector>

#include "support/mesh_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/terminal_harness.h"

namespace tweenoid {
namespace {

using Names = std::vector<std::string>;

const std::string kConvert = TWEENOID_CONVERT_PROGRAM;
const std::string kView = TWEENOID_VIEW_PROGRAM;
const std::string kMatch = TWEENOID_MATCH_PROGRAM;

std::string program_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Whether the folder holds a hidden temporary of a staged file.
bool has_temporary(const TempDir& dir) {
  for (const std::string& n : dir.names()) {
    if (n[0] == '.' && n.find(".tmp-") != std::string::npos) return true;
  }
  return false;
}

// Checks `done()` every millisecond until it holds or `timeout` passes.
template <class Done>
bool poll_until(Done done, Millis timeout = Millis(10000)) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    const timespec ms{0, 1000000};
    nanosleep(&ms, nullptr);
  }
  return true;
}

// Starts `program` with `args` in `dir`, standard error into a file there
// that the caller removes, no core file.
bool start(TerminalHarness* run, const TempDir& dir, const std::string& program,
           const std::vector<std::string>& args, std::vector<ResourceLimit> limits = {}) {
  ProgramLaunch launch;
  launch.path = program;
  launch.args = args;
  launch.directory = dir.path().string();
  launch.controlling_terminal = false;
  launch.stdin_source = StdinSource::kPipe;
  launch.stderr_path = dir.file("stderr");
  launch.limits = std::move(limits);
  launch.limits.push_back({RLIMIT_CORE, 0});
  if (!run->start(launch)) {
    ADD_FAILURE() << run->error();
    return false;
  }
  return true;
}

// Reads and removes the standard error of start().
std::string take_stderr(const TempDir& dir) {
  const std::string err = dir.read("stderr");
  unlink(dir.file("stderr").c_str());
  return err;
}

TEST(CompanionNamesTest, AllThreeEscapeControlsAndStrayBytesAlike) {
  TempDir dir;
  const std::string good = dir.write("good.raw", "0 0 0 1 0 0 0 1 0\n");
  // ESC, the 8-bit CSI alone, and the CSI as a UTF-8 character.
  const std::string name = dir.file(
      "a\x1b[2J\x9b"
      "31m\xc2\x9b"
      "b.obj");
  const std::string shown = dir.file("a\\x1B[2J\\x9B31m\\xC2\\x9Bb.obj");
  const struct {
    std::string program;
    std::vector<std::string> args;
  } runs[] = {
      {kConvert, {"--count", name}},
      {kConvert, {name, dir.file("out.raw")}},
      {kMatch, {name, good, dir.file("a.raw"), dir.file("b.raw")}},
      {kView, {name}},
  };
  for (const auto& r : runs) {
    const ProgramRun run = run_program(r.program, r.args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, program_name(r.program) + ": " + shown + ": No such file or directory\n");
  }
}

// A name is shown as it is when it holds no control: characters that code
// page 437 lacks too.
TEST(CompanionNamesTest, AllThreeShowOtherCharactersAsTheyAre) {
  TempDir dir;
  const std::string good = dir.write("good.raw", "0 0 0 1 0 0 0 1 0\n");
  const std::string name = dir.file(
      "\xC5\x82\xC3\xB3"
      "d\xC5\xBA \xE6\x97\xA5.obj");  // "łódź 日"
  const struct {
    std::string program;
    std::vector<std::string> args;
  } runs[] = {
      {kConvert, {"--count", name}},
      {kMatch, {name, good, dir.file("a.raw"), dir.file("b.raw")}},
      {kView, {name}},
  };
  for (const auto& r : runs) {
    const ProgramRun run = run_program(r.program, r.args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, program_name(r.program) + ": " + name + ": No such file or directory\n");
  }
}

// The source comes through a FIFO, slowly: while tweenoid-match waits for
// it, it has made no temporary. The test holds the FIFO open for writing
// from the start (O_RDWR does not wait for a reader), so that the program
// finds a writer there and waits for the data rather than an end.
TEST(CompanionTemporariesTest, MatchMakesItsOutputsOnlyOnceItsInputsAreRead) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("source.raw").c_str(), 0666), 0);
  dir.write("target.raw", "0 0 0 1 0 0 0 1 0\n");
  const int fifo = open(dir.file("source.raw").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  TerminalHarness run;
  ASSERT_TRUE(start(&run, dir, kMatch, {"source.raw", "target.raw", "a.raw", "b.raw"}));
  // Until the program has the FIFO open: it is then waiting for its data.
  const std::string fifo_path = dir.file("source.raw");
  EXPECT_TRUE(poll_until([&] {
    const std::string fds = "/proc/" + std::to_string(run.pid()) + "/fd";
    DIR* d = opendir(fds.c_str());
    if (d == nullptr) return true;  // ended: the checks below say how
    bool open_here = false;
    while (const dirent* e = readdir(d)) {
      char target[PATH_MAX];
      const std::string link = fds + "/" + e->d_name;
      const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      if (n > 0 && fifo_path == std::string(target, static_cast<size_t>(n))) open_here = true;
    }
    closedir(d);
    return open_here;
  }));
  EXPECT_FALSE(has_temporary(dir));
  const std::string source = "0 0 0 2 0 0 0 2 0\n";
  ASSERT_EQ(write(fifo, source.data(), source.size()), static_cast<ssize_t>(source.size()));
  close(fifo);
  EXPECT_EQ(run.wait_exit(kProgramTimeout).code, 0) << take_stderr(dir);
  EXPECT_TRUE(dir.exists("a.raw") && dir.exists("b.raw"));
}

// Each program is caught with its temporary there, and sent a signal:
// tweenoid-view while it reads the frames of a GIF (begun first),
// tweenoid-match while it matches, tweenoid-convert while it writes a large
// output (a few tries, as that moment is short).
TEST(CompanionTemporariesTest, AnEndingSignalLeavesNoTemporary) {
  const int kSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,
                          SIGALRM, SIGPIPE, SIGSEGV, SIGABRT, SIGRTMIN + 3};
  std::string big;  // 40,000 triangles
  for (int t = 0; t < 40000; ++t) big += "0.125 0.25 0.5 1 0 0 0 1 " + std::to_string(t) + "\n";
  std::vector<std::string> gif = {"--gif", "m.gif"};
  for (int k = 0; k < 100; ++k) gif.push_back("big.raw");
  for (const int sig : kSignals) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    dir.write("cube.raw", "0 0 0 1 0 0 0 1 0\n");
    dir.write("big.raw", big);
    const struct {
      std::string program;
      std::vector<std::string> args;
      int tries;
    } runs[] = {
        {kView, gif, 1},
        {kMatch, {"--subdivide", "8", "cube.raw", "cube.raw", "a.raw", "b.raw"}, 1},
        {kConvert, {"big.raw", "out.raw"}, 3},
    };
    for (const auto& r : runs) {
      for (int k = 0; k < r.tries; ++k) {
        TerminalHarness run;
        ASSERT_TRUE(start(&run, dir, r.program, r.args));
        // Until the temporary is there, or the program has ended without
        // one showing (it is not reaped here: the harness does that).
        bool caught = false;
        poll_until([&] {
          caught = has_temporary(dir);
          siginfo_t info{};
          return caught || waitid(P_PID, run.pid(), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                 info.si_pid != 0;
        });
        kill(run.pid(), sig);
        const ExitStatus end = run.wait_exit(kProgramTimeout);
        take_stderr(dir);
        if (r.tries == 1) {
          EXPECT_TRUE(caught) << program_name(r.program);
          EXPECT_EQ(end.signal, sig) << program_name(r.program) << " " << end.describe();
        }
        EXPECT_FALSE(has_temporary(dir)) << program_name(r.program);
        for (const char* out : {"m.gif", "a.raw", "b.raw", "out.raw"})
          unlink(dir.file(out).c_str());
      }
    }
  }
}

// Under a memory limit each program ends with one line and exit status 1,
// and leaves the folder as it was.
TEST(CompanionMemoryTest, AMemoryLimitEndsInOneMessage) {
  TempDir dir;
  std::string frame;
  for (int t = 0; t < 50000; ++t) frame += "0.5 0.25 0 1 0 0 0 1 " + std::to_string(t) + "\n";
  dir.write("frame.raw", frame);
  dir.write("cube.raw", kCubeObj);
  dir.write("cube.obj", kCubeObj);
  std::vector<std::string> animation = {"--animation", "m.glb"};
  std::vector<std::string> gif = {"--gif", "m.gif", "--size", "4096x4096"};
  for (int k = 0; k < 240; ++k) animation.push_back("frame.raw");
  for (int k = 0; k < 16; ++k) gif.push_back("cube.obj");
  const Names before = dir.names();
  const rlim_t kLimit = rlim_t{200} << 20;
  const struct {
    std::string program;
    std::vector<std::string> args;
    std::string message;
  } runs[] = {
      {kConvert, animation, "out of memory"},
      {kView, gif, "out of memory"},
      // The ray library cannot start its threads, and says so only by
      // ending the program.
      {kMatch,
       {"--subdivide", "8", "cube.obj", "cube.obj", "a.raw", "b.raw"},
       "a library could not go on, most likely for want of memory"},
  };
  for (const auto& r : runs) {
    TerminalHarness run;
    ASSERT_TRUE(start(&run, dir, r.program, r.args, {{RLIMIT_AS, kLimit}}));
    const ExitStatus end = run.wait_exit(kProgramTimeout);
    EXPECT_EQ(end.code, 1) << end.describe();
    EXPECT_EQ(take_stderr(dir), program_name(r.program) + ": " + r.message + "\n");
    EXPECT_EQ(dir.names(), before);
  }
}

// A picture whose name is taken by a folder stops the run before any
// picture is written: all of them or none.
TEST(CompanionTemporariesTest, ViewWritesAllItsPicturesOrNone) {
  TempDir dir;
  dir.write("a.raw", "0 0 0 1 0 0 0 1 0\n");
  dir.write("b.raw", "0 0 0 1 0 0 0 1 0\n");
  ASSERT_EQ(mkdir(dir.file("b.png").c_str(), 0777), 0);
  const ProgramRun run =
      run_program(kView, {"--size", "8x8", dir.file("a.raw"), dir.file("b.raw")});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "tweenoid-view: cannot write " + dir.file("b.png") + ": Is a directory\n");
  EXPECT_EQ(dir.names(), (Names{"a.raw", "b.png", "b.raw"}));
}

}  // namespace
}  // namespace tweenoid
