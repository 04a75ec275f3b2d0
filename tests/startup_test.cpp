// The whole program as a user meets it: run in a pseudo-terminal, its
// screen read through a terminal emulator.
#include "startup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"
#include "support/terminal_harness.h"

namespace tweenoid {
namespace {

constexpr Millis kRunTimeout{20000};

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"cube.raw", "sphere.raw"}) {
      std::filesystem::copy_file(std::filesystem::path(TWEENOID_EXAMPLES) / name,
                                 dir_.path() / name);
    }
  }

  ProgramLaunch launch() const {
    ProgramLaunch l;
    l.path = TWEENOID_PROGRAM;
    l.directory = dir_.path().string();
    return l;
  }

  // Types each answer at its prompt, then waits for the end.
  ExitStatus answer(const std::vector<std::string>& answers, ProgramLaunch l) {
    EXPECT_TRUE(term_.start(l)) << term_.error();
    static const char* const kPrompts[] = {"First object filename:", "Second object filename:",
                                           "Output filename:", "How many frames to generate:"};
    for (size_t i = 0; i < answers.size(); ++i) {
      if (i < 4) {
        EXPECT_TRUE(term_.wait_for_text(kPrompts[i])) << term_.screen_dump();
      }
      EXPECT_TRUE(term_.send(answers[i] + "\r"));
    }
    return term_.wait_exit(kRunTimeout);
  }
  ExitStatus answer(const std::vector<std::string>& answers) { return answer(answers, launch()); }

  int frames() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = e.path().filename().string();
      n += name != "cube.raw" && name != "sphere.raw" && e.path().extension() == ".raw";
    }
    return n;
  }

  TempDir dir_;
  TerminalHarness term_;
};

const std::vector<std::string> kScreenAfterRun = {
    "Tweenoid v0.2ß - Sep 09 1993",
    "Linear morph of triangle objects",
    "",
    "First object filename: cube.raw",
    "Second object filename: sphere.raw",
    "Output filename: morph",
    "How many frames to generate:2",
    "",
    "■ Current frame 002 of 002",
    "■ Completing triangle 00191 of 00192",
    "■ Operation complete",
    "■ 000384 triangles processed",
    "",
};

TEST_F(StartupTest, TheScreenAfterARun) {
  ASSERT_EQ(answer({"cube.raw", "sphere.raw", "morph", "2"}).describe(), "exit 0");
  for (size_t r = 0; r < kScreenAfterRun.size(); ++r) {
    EXPECT_EQ(term_.row_text(static_cast<int>(r) + 1), kScreenAfterRun[r]) << term_.screen_dump();
  }
  EXPECT_EQ(term_.cursor(), (ScreenPos{1, 13}));
  // Banner bright white; prompts and answers in the default colours; status
  // lines light grey.
  EXPECT_EQ(term_.cell(1, 1).fg, 15);
  EXPECT_EQ(term_.cell(10, 2).fg, 15);
  EXPECT_EQ(term_.cell(1, 4).fg, kDefaultColour);
  EXPECT_EQ(term_.cell(25, 4).fg, kDefaultColour);
  for (int row = 9; row <= 12; ++row) EXPECT_EQ(term_.cell(1, row).fg, 7) << row;
  for (int row : {1, 4, 9}) EXPECT_EQ(term_.cell(1, row).bg, kDefaultColour) << row;
  EXPECT_EQ(frames(), 3);
  EXPECT_EQ(dir_.read("morph000.raw").substr(0, 25), " 1.0000 -1.0000 -1.0000\r\n");
  // The terminal's colours are restored at the end.
  const std::string& out = term_.output();
  EXPECT_EQ(out.substr(out.size() - 4), "\x1b[0m");
}

TEST_F(StartupTest, AnswersTypedAheadLandAtTheirPrompts) {
  // All typed before the first prompt shows; the program echoes each line
  // when it reads it, at its prompt. Many times over: no run may differ.
  for (int attempt = 0; attempt < 10; ++attempt) {
    TerminalHarness term;
    ASSERT_TRUE(term.start(launch())) << term.error();
    term.send("cube.raw\rsphere.raw\rmorph\r2\r");
    ASSERT_EQ(term.wait_exit(kRunTimeout).describe(), "exit 0");
    for (size_t r = 0; r < kScreenAfterRun.size(); ++r) {
      ASSERT_EQ(term.row_text(static_cast<int>(r) + 1), kScreenAfterRun[r])
          << "attempt " << attempt << "\n"
          << term.screen_dump();
    }
  }
}

TEST_F(StartupTest, TypedLinesAreEditedAsOnATerminal) {
  EXPECT_TRUE(term_.start(launch())) << term_.error();
  ASSERT_TRUE(term_.wait_for_text("First object filename:"));
  // Backspace and Delete take a character back (a whole UTF-8 one), Ctrl-U
  // the line, and the keys that send escape sequences (arrows) do nothing.
  term_.send("cubx\be.raw\r");
  ASSERT_TRUE(term_.wait_for_text("Second object filename:"));
  term_.send("spare\x15sph\x1b[Dere.rax\x7fw\r");
  ASSERT_TRUE(term_.wait_for_text("Output filename:"));
  // A character whose bytes come in two reads shows as one when whole.
  term_.send("x\xC3");
  ASSERT_TRUE(term_.wait_for_text("Output filename: x?")) << term_.screen_dump();
  term_.send("\xB6");
  ASSERT_TRUE(term_.wait_for_text("Output filename: xö")) << term_.screen_dump();
  term_.send("\x7f\x7fmorph\r");
  ASSERT_TRUE(term_.wait_for_text("How many frames to generate:"));
  term_.send("2\r");
  ASSERT_EQ(term_.wait_exit(kRunTimeout).describe(), "exit 0");
  for (size_t r = 0; r < kScreenAfterRun.size(); ++r) {
    EXPECT_EQ(term_.row_text(static_cast<int>(r) + 1), kScreenAfterRun[r]) << term_.screen_dump();
  }
  EXPECT_TRUE(dir_.exists("morph002.raw"));
  // The line discipline is back as it was: echo and lines.
  termios modes;
  ASSERT_TRUE(term_.terminal_modes(&modes));
  EXPECT_NE(modes.c_lflag & ECHO, 0u);
  EXPECT_NE(modes.c_lflag & ICANON, 0u);
}

TEST_F(StartupTest, CtrlDOnAnEmptyLineEndsTheInput) {
  EXPECT_TRUE(term_.start(launch())) << term_.error();
  ASSERT_TRUE(term_.wait_for_text("First object filename:"));
  term_.send("cube.raw\r");
  ASSERT_TRUE(term_.wait_for_text("Second object filename:"));
  // While a question waits, the program echoes; the line discipline doesn't.
  termios modes;
  ASSERT_TRUE(term_.terminal_modes(&modes));
  EXPECT_EQ(modes.c_lflag & (ECHO | ICANON), 0u);
  EXPECT_NE(modes.c_lflag & ISIG, 0u);  // Ctrl-C still interrupts
  term_.send("\x04");
  EXPECT_EQ(term_.wait_exit(kRunTimeout).describe(), "exit 1");
  EXPECT_NE(term_.screen_dump().find("Σ Cannot open object 2 input file"), std::string::npos)
      << term_.screen_dump();
}

TEST_F(StartupTest, AnswersTypedAnyWay) {
  // Two names on one line, and an empty line at a prompt.
  EXPECT_TRUE(term_.start(launch())) << term_.error();
  ASSERT_TRUE(term_.wait_for_text("First object filename:"));
  term_.send("cube.raw sphere.raw\r");
  ASSERT_TRUE(term_.wait_for_text("Output filename:"));
  term_.send("\r");
  term_.send("out\r");
  ASSERT_TRUE(term_.wait_for_text("How many frames to generate:"));
  term_.send("1\r");
  ASSERT_EQ(term_.wait_exit(kRunTimeout).describe(), "exit 0");
  EXPECT_EQ(term_.row_text(5), "Second object filename: Output filename:");
  EXPECT_EQ(term_.row_text(12), "■ 000192 triangles processed") << term_.screen_dump();
  EXPECT_TRUE(dir_.exists("out001.raw"));
}

TEST_F(StartupTest, AnswersFromRedirectedInput) {
  dir_.write("answers.txt", "cube.raw\nsphere.raw\nmorph\n3\n");
  ProgramLaunch l = launch();
  l.stdin_source = StdinSource::kFile;
  l.stdin_path = "answers.txt";
  ASSERT_TRUE(term_.start(l)) << term_.error();
  ASSERT_EQ(term_.wait_exit(kRunTimeout).describe(), "exit 0");
  // Nothing echoed: the prompts follow one another.
  EXPECT_EQ(term_.row_text(4).substr(0, 40), "First object filename: Second object fil");
  EXPECT_EQ(term_.row_text(12), "■ 000576 triangles processed") << term_.screen_dump();
  EXPECT_EQ(frames(), 4);
}

TEST_F(StartupTest, WithoutAScreenTheRunIsTheSame) {
  struct Case {
    const char* name;
    bool terminal;
    const char* term;
  } cases[] = {
      {"TERM=dumb", true, "dumb"}, {"no TERM", true, nullptr}, {"no terminal", false, "xterm"}};
  for (const Case& c : cases) {
    TerminalHarness term;
    ProgramLaunch l = launch();
    l.controlling_terminal = c.terminal;
    if (c.term != nullptr) {
      l.set_env("TERM", c.term);
    } else {
      l.unset_env("TERM");
    }
    l.args = {};
    const std::string out = std::string("o") + (c.terminal ? (c.term ? "d" : "n") : "p");
    ASSERT_TRUE(term.start(l)) << term.error();
    if (c.terminal) {
      ASSERT_TRUE(term.wait_for_text("First object filename:")) << c.name;
      term.send("cube.raw sphere.raw " + out + " 1\r");
    } else {
      term.write_stdin("cube.raw sphere.raw " + out + " 1\n");
      term.close_stdin();
    }
    EXPECT_EQ(term.wait_exit(kRunTimeout).describe(), "exit 0") << c.name;
    EXPECT_EQ(term.output().find("\x1b["), std::string::npos) << c.name;  // nothing drawn
    EXPECT_NE(term.output().find("First object filename: "), std::string::npos) << c.name;
    EXPECT_TRUE(dir_.exists(out + "001.raw")) << c.name;
  }
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Each case in a directory of its own, the answers from a file.
TEST(StartupFailureTest, FailuresAndFrameCounts) {
  struct Case {
    std::string answers;
    int exit;
    std::string errors;               // standard error, exactly
    std::vector<std::string> frames;  // the frame files left
    rlim_t file_limit = RLIM_INFINITY;
  } cases[] = {
      {"missing.raw sphere.raw m 2", 1, "Σ Cannot open object 1 input file\n", {}},
      {"cube.raw missing.raw m 2", 1, "Σ Cannot open object 2 input file\n", {}},
      {"cube.raw sphere.raw dir 4",
       1,
       "Σ Cannot create output object file\n",
       {"dir000.raw", "dir001.raw"}},
      // A file-size limit below a frame's size: the disk is full at frame 0.
      {"cube.raw sphere.raw full 3", 1, "Σ Cannot write output object file\n", {}, 10000},
      {"cube.raw cube001.raw cube 3",
       1,
       "Σ Frame file cube001.raw would overwrite object 2 input file cube001.raw\n",
       {}},
      {"bad.raw cube.raw b 1", 1, "Σ Object 1 input file bad.raw:3: not a number: \"x\"\n", {}},
      {"cube.raw sphere.raw n 40000",
       1,
       "Σ Frame count \"40000\" is outside -32768 to 32767\n",
       {}},
      {std::string(5000, 'x'),
       1,
       "Σ Name longer than 4095 bytes: \"" + std::string(40, 'x') + "...\"\n",
       {}},
      {"cube.raw sphere.raw neg -5", 0, "", {}},
      {"cube.raw sphere.raw zero 0", 0, "", {"zero000.raw"}},
      {"cube.raw sphere.raw none abc", 0, "", {"none000.raw"}},  // no digit: 0
      // A character device reads as it always did: /dev/null is empty.
      {"/dev/null cube.raw nul 1", 0, "", {"nul000.raw", "nul001.raw"}},
      {"", 1, "Σ Cannot open object 1 input file\n", {}},        // the input ended: empty names
      {"cube.raw", 1, "Σ Cannot open object 2 input file\n", {}},
      {"cube.raw sphere.raw", 0, "", {"000.raw"}},  // an empty output name: frames 000.raw on
      // Objects that can't be read again for every frame are refused at
      // once, and a FIFO named like a frame is no frame file: no waiting.
      {"fifo.raw sphere.raw p 2",
       1,
       "Σ Object 1 input file fifo.raw is a pipe, which can't be read again from its start for "
       "every frame\n",
       {}},
      {"cube.raw sphere.raw ff 2", 1, "Σ Cannot create output object file\n", {"ff000.raw"}},
      // A mesh file given for a triangle file gets a hint.
      {"model.obj sphere.raw m 1",
       1,
       "Σ Object 1 input file model.obj:1: not a number: \"#\"; looks like a mesh file: convert it "
       "with "
       "tweenoid-convert\n",
       {}},
      // Names are shown with their control bytes escaped.
      {"x\x1b[2Jy\x1b]0;T\x07.raw cube.raw e 1",
       1,
       "Σ Object 1 input file x\\x1B[2Jy\\x1B]0;T\\x07.raw:1: not a number: \"bad\"\n",
       {}},
      {"cube.raw q\xC2\x9B"
       "001.raw q\xC2\x9B 2",
       1,
       "Σ Frame file q\\xC2\\x9B001.raw would overwrite object 2 input file q\\xC2\\x9B001.raw\n",
       {}},
      {"cube.raw sphere.raw " + std::string(4200, '\x1b'),
       1,
       "Σ Name longer than 4095 bytes: \"" + repeat("\\x1B", 10) + "...\"\n",
       {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const char* name : {"cube.raw", "sphere.raw"}) {
      std::filesystem::copy_file(std::filesystem::path(TWEENOID_EXAMPLES) / name,
                                 dir.path() / name);
    }
    std::filesystem::copy_file(dir.path() / "cube.raw", dir.path() / "cube001.raw");
    std::filesystem::create_directory(dir.path() / "dir002.raw");
    dir.write("bad.raw", "1 2 3\n4 5 6\n7 8 9x\n");
    dir.write("x\x1b[2Jy\x1b]0;T\x07.raw", "bad\n");
    dir.write("model.obj", "# Blender 3.4\nv 1 2 3\n");
    std::filesystem::copy_file(dir.path() / "cube.raw", dir.path() /
                                                            "q\xC2\x9B"
                                                            "001.raw");
    ASSERT_EQ(mkfifo(dir.file("fifo.raw").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(dir.file("ff001.raw").c_str(), 0600), 0);
    dir.write("answers.txt", c.answers + "\n");
    ProgramLaunch l;
    l.path = TWEENOID_PROGRAM;
    l.directory = dir.path().string();
    l.stdin_source = StdinSource::kFile;
    l.stdin_path = "answers.txt";
    l.stderr_path = "errors.txt";
    if (c.file_limit != RLIM_INFINITY) l.limits.push_back({RLIMIT_FSIZE, c.file_limit});
    TerminalHarness term;
    ASSERT_TRUE(term.start(l)) << term.error();
    const std::string what = c.answers.substr(0, 40);
    EXPECT_EQ(term.wait_exit(kRunTimeout).describe(), "exit " + std::to_string(c.exit)) << what;
    EXPECT_EQ(dir.read("errors.txt"), c.errors) << what;
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      const bool input = name == "cube001.raw" || name ==
                                                      "q\xC2\x9B"
                                                      "001.raw";
      if (e.is_regular_file() && name.find("00") != std::string::npos && !input) {
        left.push_back(name);
      }
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.frames) << what;
    EXPECT_EQ(dir.read("cube001.raw"), dir.read("cube.raw")) << what;  // never overwritten
  }
}

TEST_F(StartupTest, NegativeCountShowsAnEmptySummary) {
  ASSERT_EQ(answer({"cube.raw", "sphere.raw", "neg", "-1"}).describe(), "exit 0");
  EXPECT_EQ(term_.row_text(9), "");
  EXPECT_EQ(term_.row_text(10), "");
  EXPECT_EQ(term_.row_text(11), "■ Operation complete");
  EXPECT_EQ(term_.row_text(12), "■ 000000 triangles processed");
  EXPECT_EQ(frames(), 0);
}

TEST_F(StartupTest, ManyFramesGetFourDigitNames) {
  dir_.write("one.raw", "1 2 3 4 5 6 7 8 9\n");
  ASSERT_EQ(answer({"one.raw", "one.raw", "f", "1001"}).describe(), "exit 0");
  EXPECT_TRUE(dir_.exists("f999.raw"));
  EXPECT_TRUE(dir_.exists("f1001.raw"));
  EXPECT_EQ(term_.row_text(9), "■ Current frame 1001 of 1001");
  EXPECT_EQ(term_.row_text(12), "■ 001001 triangles processed");
}

TEST_F(StartupTest, CtrlCLeavesOnlyCompleteFramesAndRestoresTheTerminal) {
  // 2,000 triangles whose coordinates all print seven characters wide, so
  // every complete frame has the same size; frames enough that the run is
  // still going when the key comes.
  constexpr int kTriangles = 2000;
  constexpr int kFrames = 20000;
  std::string text;
  for (int t = 0; t < kTriangles; ++t) {
    for (int k = 0; k < 9; ++k)
      text += "0." + std::to_string(100000 + (t * 9 + k) % 900000) + (k % 3 == 2 ? "\n" : " ");
  }
  dir_.write("a.raw", text);
  ASSERT_TRUE(term_.start(launch())) << term_.error();
  term_.send("a.raw a.raw f " + std::to_string(kFrames) + "\r");
  // Interrupted once a few frames are done.
  ASSERT_TRUE(term_.wait_until([&] {
    const std::string row = term_.row_text(9);
    return row.rfind("■ Current frame ", 0) == 0 &&
           std::atoi(row.c_str() + std::strlen("■ Current frame ")) >= 2;
  })) << term_.screen_dump();
  term_.send("\x03");
  const ExitStatus status = term_.wait_exit(kRunTimeout);
  EXPECT_EQ(status.signal, SIGINT) << status.describe();
  const uintmax_t frame_size = kTriangles * 77u;
  int complete = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    const std::string name = e.path().filename().string();
    EXPECT_NE(name[0], '.') << name;  // no temporary left
    if (name.rfind("f", 0) != 0) continue;
    EXPECT_EQ(e.file_size(), frame_size) << name;  // no frame cut short
    ++complete;
  }
  EXPECT_GE(complete, 2);
  EXPECT_LT(complete, kFrames + 1);
  char last[16];
  std::snprintf(last, sizeof last, "f%.3d.raw", complete);
  EXPECT_FALSE(dir_.exists(last));
  EXPECT_NE(term_.output().rfind("\x1b[0m"), std::string::npos);
}

TEST_F(StartupTest, AnErrorMessageStartsOnARowOfItsOwn) {
  std::string text = dir_.read("cube.raw") + "1 2 oops\n";
  dir_.write("late.raw", text);
  ASSERT_EQ(answer({"late.raw", "sphere.raw", "late", "2"}).describe(), "exit 1");
  EXPECT_EQ(term_.row_text(10), "■ Completing triangle 00191 of 00000") << term_.screen_dump();
  EXPECT_EQ(term_.row_text(11), "Σ Object 1 input file late.raw:769: not a number: \"oops\"");
  EXPECT_EQ(term_.cell(1, 11).fg, kDefaultColour);
  EXPECT_FALSE(dir_.exists("late000.raw"));
}

// The end of kScreenAfterRun as a terminal of `rows` rows shows it: the
// rows down to the cursor's, the last of them the cursor's own.
std::vector<std::string> last_rows(int rows, int frames_row_frame, int count) {
  std::vector<std::string> all = kScreenAfterRun;
  char text[64];
  std::snprintf(text, sizeof text, "How many frames to generate:%d", count);
  all[6] = text;
  std::snprintf(text, sizeof text, "■ Current frame %.3d of %.3d", frames_row_frame, count);
  all[8] = text;
  std::snprintf(text, sizeof text, "■ %.6d triangles processed", 192 * count);
  all[11] = text;
  return std::vector<std::string>(all.end() - rows, all.end());
}

TEST_F(StartupTest, ASmallTerminalKeepsTheRowsInUseInSight) {
  ProgramLaunch l = launch();
  l.rows = 12;
  ASSERT_EQ(answer({"cube.raw", "sphere.raw", "morph", "2"}, l).describe(), "exit 0");
  const std::vector<std::string> want = last_rows(12, 2, 2);
  for (int r = 1; r <= 12; ++r)
    EXPECT_EQ(term_.row_text(r), want[static_cast<size_t>(r - 1)]) << term_.screen_dump();
  EXPECT_EQ(term_.cursor(),
            (ScreenPos{1, 12}));  // below the summary: the shell's prompt goes there
}

TEST_F(StartupTest, AResizeDuringARunRedrawsTheScreen) {
  // Stopped while it runs, so that the new size surely comes mid-run.
  const std::string frames = "20000";
  dir_.write("one.raw", "1 2 3 4 5 6 7 8 9\n");
  ASSERT_TRUE(term_.start(launch())) << term_.error();
  term_.send("one.raw one.raw f " + frames + "\r");
  ASSERT_TRUE(term_.wait_for_text("■ Current frame")) << term_.screen_dump();
  kill(term_.pid(), SIGSTOP);
  ASSERT_TRUE(term_.resize(60, 10));
  kill(term_.pid(), SIGCONT);
  ASSERT_EQ(term_.wait_exit(kRunTimeout).describe(), "exit 0");
  // Rows 4 to 13 of the screen, cut at the new width, with nothing left of
  // the old drawing.
  const std::vector<std::string> want = {
      "First object filename: one.raw one.raw f " + frames,
      "Second object filename: Output filename: How many frames to",
      "",
      "",
      "",
      "■ Current frame " + frames + " of " + frames,
      "■ Completing triangle 00000 of 00001",
      "■ Operation complete",
      "■ 0" + frames + " triangles processed",
      "",
  };
  for (int r = 1; r <= 10; ++r)
    EXPECT_EQ(term_.row_text(r), want[static_cast<size_t>(r - 1)]) << term_.screen_dump();
  EXPECT_EQ(term_.cursor(), (ScreenPos{1, 10}));
}

TEST_F(StartupTest, CtrlZGivesTheTerminalBackAndGoingOnRedraws) {
  EXPECT_TRUE(term_.start(launch())) << term_.error();
  ASSERT_TRUE(term_.wait_for_text("First object filename:"));
  term_.send("cube.raw sph");
  ASSERT_TRUE(term_.wait_for_text("filename: cube.raw sph"));
  const size_t before = term_.output().size();
  // Ctrl-Z: the terminal's modes are restored before the stop. (A program
  // with no job-control shell above it is not stopped by the kernel; it
  // goes on at once, and takes the terminal again.)
  term_.send("\x1a");
  ASSERT_TRUE(term_.wait_until([&] {
    return term_.output().find("\x1b[2J", before) != std::string::npos;
  })) << term_.screen_dump();
  const std::string after = term_.output().substr(before);
  EXPECT_LT(after.find("\x1b[0m\r"),
            after.find("\x1b[2J"));  // given back first, then all drawn again
  termios modes;
  ASSERT_TRUE(term_.terminal_modes(&modes));
  EXPECT_EQ(modes.c_lflag & (ECHO | ICANON), 0u);
  term_.send("ere.raw morph 2\r");
  ASSERT_EQ(term_.wait_exit(kRunTimeout).describe(), "exit 0");
  EXPECT_EQ(term_.row_text(4), "First object filename: cube.raw sphere.raw morph 2")
      << term_.screen_dump();
  EXPECT_TRUE(dir_.exists("morph002.raw"));
}

// Whether the terminal's modes are the program's (no echo, no line
// editing) or a shell's (both on).
bool program_modes(const TerminalHarness& term) {
  termios modes;
  return term.terminal_modes(&modes) && (modes.c_lflag & (ECHO | ICANON)) == 0;
}
bool shell_modes(const TerminalHarness& term) {
  termios modes;
  return term.terminal_modes(&modes) && (modes.c_lflag & (ECHO | ICANON)) == (ECHO | ICANON);
}

// Ctrl-Z and `fg` at a prompt, the tool started by an interactive shell
// with job control as a user starts it: by itself, or under a wrapper
// (a shell script, make) that waits for it and stops at once on Ctrl-Z,
// so that the shell takes the terminal back while the tool's own stop is
// still under way, and may continue the job before that stop. Each time
// the terminal is the shell's while the tool is stopped (dash does not
// set its modes again: the tool's restore is what it gets) and the tool's
// again once it goes on. Tried several times, so that the moments of the
// race vary.
TEST_F(StartupTest, CtrlZAndFgUnderAShellGoOnEveryTime) {
  constexpr int kTries = 8;
  constexpr char kPrompt[] = "ready> ";
  const std::string tool = TWEENOID_PROGRAM;
  dir_.write("wrapper.sh", tool + "\necho wrapper done\n");
  dir_.write("Makefile", "run:\n\t@" + tool + "\n");
  const std::vector<std::string> bash = {"--norc", "--noprofile", "--noediting", "-i"};
  const struct {
    std::string shell;
    std::vector<std::string> args;
    std::string command;
  } kCases[] = {
      {"/bin/bash", bash, "sh wrapper.sh"},
      {"/bin/bash", bash, "make -s run"},
      {"/bin/dash", {"-i"}, "sh wrapper.sh"},
      {"/bin/dash", {"-i"}, tool},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.shell + " running " + c.command);
    TerminalHarness term;
    ProgramLaunch l = launch();
    l.path = c.shell;
    l.args = c.args;
    l.set_env("PS1", kPrompt);
    l.set_env("LC_ALL", "C");  // the job messages in English
    l.set_env("HISTFILE", "/dev/null");
    l.unset_env("ENV");
    ASSERT_TRUE(term.start(l)) << term.error();
    ASSERT_TRUE(term.wait_for_output(kPrompt)) << term.screen_dump();
    for (int t = 1; t <= kTries; ++t) {
      SCOPED_TRACE("try " + std::to_string(t));
      size_t from = term.output().size();
      const auto since = [&](std::string_view bytes) {
        return term.output().find(bytes, from) != std::string::npos;
      };
      term.send(c.command + "\r");
      // (Blanks are not drawn on blank cells: a word is looked for.)
      ASSERT_TRUE(term.wait_until([&] { return since("filename:") && program_modes(term); }))
          << term.screen_dump();
      from = term.output().size();
      term.send("\x1a");
      ASSERT_TRUE(term.wait_until([&] {
        return since("Stopped") && since(kPrompt) && shell_modes(term);
      })) << term.screen_dump();
      from = term.output().size();
      term.send("fg\r");
      ASSERT_TRUE(term.wait_until([&] { return since("\x1b[2J") && program_modes(term); }))
          << "stopped for good?\n"
          << term.screen_dump();
      from = term.output().size();
      term.send("cube.raw sphere.raw morph 0\r");
      ASSERT_TRUE(term.wait_until([&] { return since(kPrompt) && shell_modes(term); }, kRunTimeout))
          << term.screen_dump();
    }
    EXPECT_TRUE(dir_.exists("morph000.raw"));
  }
}

// A long line pasted at a prompt: the line editor and its echo take time
// linear in it, and Ctrl-C behind it ends the program at once. (The line
// discipline hands the Ctrl-C over only once the program has read what
// was pasted before it.)
constexpr size_t kPasteBytes = 256 * 1024;
// Well under a second here; a loaded machine may take longer.
constexpr Millis kPasteDeadline{10000};

TEST_F(StartupTest, ALongPastedLineIsEditedInLinearTime) {
  ASSERT_TRUE(term_.start(launch())) << term_.error();
  ASSERT_TRUE(term_.wait_for_text("First object filename:"));
  // The answers, then a long word that nothing reads, then the Enter.
  const std::string paste = "cube.raw sphere.raw morph 2 " + std::string(kPasteBytes, 'x') + "\r";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(term_.send(paste, kPasteDeadline));
  const ExitStatus status = term_.wait_exit(kPasteDeadline);
  const auto took =
      std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(status.describe(), "exit 0") << took << " ms";
  EXPECT_EQ(frames(), 3);
  EXPECT_LT(took, kPasteDeadline.count());
  RecordProperty("paste_ms", std::to_string(took));
}

TEST_F(StartupTest, CtrlCDuringAPasteEndsTheProgramAtOnce) {
  ASSERT_TRUE(term_.start(launch())) << term_.error();
  ASSERT_TRUE(term_.wait_for_text("First object filename:"));
  const auto start = std::chrono::steady_clock::now();
  term_.send(std::string(kPasteBytes, 'x') + "\x03", kPasteDeadline);
  const ExitStatus status = term_.wait_exit(kPasteDeadline);
  const auto took =
      std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(status.signal, SIGINT) << status.describe() << " after " << took << " ms";
  EXPECT_TRUE(shell_modes(term_));
  RecordProperty("interrupt_ms", std::to_string(took));
}

// Runs of the program with its answers from a pipe and no terminal, in a
// directory of their own: 1-triangle objects and many frames, so that a
// signal lands at any step of some frame's life.
class RunningProgramTest : public ::testing::Test {
 protected:
  static constexpr int kFrames = 32767;
  static constexpr char kTriangle[] = "1 2 3 4 5 6 7 8 9\n";

  // Starts a run; one.raw and two.raw are the same triangle, two files so
  // that a change to one is told of that one, whichever is looked at first.
  bool start(TerminalHarness* term, const std::string& answers,
             std::vector<ResourceLimit> limits = {}) {
    dir_.write("one.raw", kTriangle);
    dir_.write("two.raw", kTriangle);
    ProgramLaunch l;
    l.cpus = 3;  // workers enough to have several frames in flight, few enough to stop soon
    l.path = TWEENOID_PROGRAM;
    l.directory = dir_.path().string();
    l.controlling_terminal = false;
    l.stdin_source = StdinSource::kPipe;
    l.stderr_path = "errors.txt";
    l.limits = std::move(limits);
    if (!term->start(l)) {
      ADD_FAILURE() << term->error();
      return false;
    }
    term->write_stdin(answers);
    term->close_stdin();
    return true;
  }

  // Waits until at least `n` frame files of output `f` exist.
  bool wait_for_frames(TerminalHarness* term, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "f%.3d.raw", n - 1);
    return term->wait_until([&] { return dir_.exists(name); }, kRunTimeout);
  }

  // The frames left are f000.raw to f(j-1).raw, each the whole frame; with
  // `hidden_allowed` hidden temporaries may stay too. Returns j.
  int expect_complete_prefix(bool hidden_allowed) {
    const std::string frame =
        " 1.0000  2.0000  3.0000\r\n 4.0000  5.0000  6.0000\r\n 7.0000  8.0000  9.0000\r\n\r\n";
    int j = 0;
    for (const std::string& name : dir_.names()) {
      if (name == "one.raw" || name == "two.raw" || name == "errors.txt" || name == "fifo.raw")
        continue;
      if (name[0] == '.') {
        EXPECT_TRUE(hidden_allowed) << "left " << name;
        continue;
      }
      char want[32];
      std::snprintf(want, sizeof want, "f%.3d.raw", j++);
      EXPECT_EQ(name.size() == 8 || name.size() == 9, true) << name;
      EXPECT_EQ(dir_.read(name), frame) << name;
    }
    for (int k = 0; k < j; ++k) {
      char want[32];
      std::snprintf(want, sizeof want, "f%.3d.raw", k);
      EXPECT_TRUE(dir_.exists(want)) << want << " missing below " << j << " frames";
    }
    return j;
  }

  TempDir dir_;
};

TEST_F(RunningProgramTest, EverySignalThatEndsTheRunLeavesOnlyCompleteFrames) {
  const int kSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE, SIGALRM,
                          SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGABRT,
                          SIGSEGV, SIGBUS,  SIGILL,  SIGTRAP,   SIGSYS,  SIGRTMIN + 3};
  for (const int sig : kSignals) {
    // At a few moments each: after the first frame, after some hundreds.
    for (const int after : {1, 300}) {
      SCOPED_TRACE("signal " + std::to_string(sig) + " after " + std::to_string(after) + " frames");
      for (const std::string& name : dir_.names()) std::filesystem::remove(dir_.path() / name);
      TerminalHarness term;
      ASSERT_TRUE(
          start(&term, "one.raw one.raw f " + std::to_string(kFrames) + "\n", {{RLIMIT_CORE, 0}}));
      ASSERT_TRUE(wait_for_frames(&term, after));
      kill(term.pid(), sig);
      const ExitStatus status = term.wait_exit(kRunTimeout);
      EXPECT_EQ(status.signal, sig) << status.describe();
      EXPECT_GE(expect_complete_prefix(false), after);
    }
  }
}

TEST_F(RunningProgramTest, AKillLeavesHiddenTemporariesThatTheNextRunRemoves) {
  TerminalHarness term;
  ASSERT_TRUE(start(&term, "one.raw one.raw f " + std::to_string(kFrames) + "\n"));
  ASSERT_TRUE(wait_for_frames(&term, 50));
  kill(term.pid(), SIGKILL);
  EXPECT_EQ(term.wait_exit(kRunTimeout).signal, SIGKILL);
  expect_complete_prefix(true);
  TerminalHarness again;
  ASSERT_TRUE(start(&again, "one.raw one.raw f 0\n"));
  EXPECT_EQ(again.wait_exit(kRunTimeout).describe(), "exit 0");
  for (const std::string& name : dir_.names()) EXPECT_NE(name[0], '.') << name;
}

TEST_F(RunningProgramTest, AnObjectThatChangesStopsTheRun) {
  TerminalHarness term;
  ASSERT_TRUE(start(&term, "one.raw two.raw f " + std::to_string(kFrames) + "\n"));
  ASSERT_TRUE(wait_for_frames(&term, 20));
  std::ofstream(dir_.path() / "one.raw", std::ios::app) << "10 11 12 13 14 15 16 17 18\n";
  EXPECT_EQ(term.wait_exit(kRunTimeout).describe(), "exit 1");
  EXPECT_EQ(dir_.read("errors.txt"), "Σ Object 1 input file one.raw changed during the run\n");
  EXPECT_GE(expect_complete_prefix(false), 20);
}

TEST_F(RunningProgramTest, AnObjectEditedInPlaceWithItsTimesPutBackStopsTheRun) {
  // The same size, and the access and modification times put back as
  // `touch -r` does: only the change time, which no call can set, tells.
  TerminalHarness term;
  ASSERT_TRUE(start(&term, "one.raw two.raw f " + std::to_string(kFrames) + "\n"));
  ASSERT_TRUE(wait_for_frames(&term, 20));
  const std::string path = dir_.file("one.raw");
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  // The kernel stamps changes with a clock that moves in ticks: once it
  // has passed the file's change time, the edit gets a later one.
  const auto ns = [](const timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
  ASSERT_TRUE(term.wait_until([&] {
    timespec now;
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return ns(now) > ns(before.st_ctim);
  }));
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const std::string edited = "9 8 7 6 5 4 3 2 1\n";
  ASSERT_EQ(edited.size(), std::strlen(kTriangle));
  ASSERT_EQ(pwrite(fd, edited.data(), edited.size(), 0), static_cast<ssize_t>(edited.size()));
  close(fd);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  ASSERT_EQ(after.st_size, before.st_size);
  ASSERT_EQ(ns(after.st_mtim), ns(before.st_mtim));
  EXPECT_EQ(term.wait_exit(kRunTimeout).describe(), "exit 1");
  EXPECT_EQ(dir_.read("errors.txt"), "Σ Object 1 input file one.raw changed during the run\n");
  // Every frame left is the object as it was: none from the edited file.
  EXPECT_GE(expect_complete_prefix(false), 20);
}

TEST_F(RunningProgramTest, AFileSizeLimitIsAWriteFailure) {
  // SIGXFSZ is not ignored here: the program itself turns it into an error.
  TerminalHarness term;
  ASSERT_TRUE(start(&term, "one.raw one.raw f 3\n", {{RLIMIT_FSIZE, 40}}));
  EXPECT_EQ(term.wait_exit(kRunTimeout).describe(), "exit 1");
  EXPECT_EQ(dir_.read("errors.txt"), "Σ Cannot write output object file\n");
  EXPECT_EQ(expect_complete_prefix(false), 0);
}

TEST_F(RunningProgramTest, PipesAsObjectsAreRefusedWithoutWaiting) {
  // Standard input is a pipe: as /dev/fd/0 it is an object that can't be
  // read again. A FIFO that has a writer is refused the same way.
  TerminalHarness term;
  ASSERT_TRUE(start(&term, "one.raw /dev/fd/0 f 2\n"));
  EXPECT_EQ(term.wait_exit(kRunTimeout).describe(), "exit 1");
  EXPECT_EQ(dir_.read("errors.txt"),
            "Σ Object 2 input file /dev/fd/0 is a pipe, which can't be read again from its start "
            "for every frame\n");
  ASSERT_EQ(mkfifo(dir_.file("fifo.raw").c_str(), 0600), 0);
  const int writer = open(dir_.file("fifo.raw").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  TerminalHarness again;
  ASSERT_TRUE(start(&again, "fifo.raw one.raw f 2\n"));
  EXPECT_EQ(again.wait_exit(kRunTimeout).describe(), "exit 1");
  close(writer);
  EXPECT_NE(dir_.read("errors.txt").find("Object 1 input file fifo.raw is a pipe"),
            std::string::npos);
  EXPECT_EQ(expect_complete_prefix(false), 0);
}

}  // namespace
}  // namespace tweenoid
