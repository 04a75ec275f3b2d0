/*
 * Runs short /bin/sh scripts in the harness and compares the emulated screen, the raw bytes and
 * the exit status with what a real terminal would show. Tests that need only the final state go
 * through the fixture's run(), which starts the program and waits for its end; the interactive
 * ones call start() and then alternate waiting with sending. Output is drained only inside those
 * calls, so a check of the screen has to follow a wait that covers it. A harness starts one
 * program at most, which is why tables that launch a program per case build a new harness in the
 * loop.
 */
#include "support/terminal_harness.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace tweenoid {
namespace {

// The script is a single argument after -c, so the shell parses it whole. Backslashes are doubled
// in the callers' literals so that the shell's printf, not the C++ compiler, decodes sequences
// such as \033.
ProgramLaunch shell(std::string script) {
  ProgramLaunch launch;
  launch.path = "/bin/sh";
  launch.args = {"-c", std::move(script)};
  return launch;
}

// A fresh directory per test for the files a program reads and writes.
class TerminalHarnessTest : public ::testing::Test {
 protected:
  // Runs `launch` to its end and returns how it ended.
  ExitStatus run(const ProgramLaunch& launch) {
    // ASSERT_TRUE can't be used in a function that returns a value. After a failed start the
    // status reads "not ended" or "exit 127", so a caller that asserts "exit 0" still stops.
    EXPECT_TRUE(term_.start(launch)) << term_.error();
    return term_.wait_exit();
  }

  // The order matters: dir_ refers into tmp_, and term_, declared last, is destroyed first, so the
  // program is dead before its directory is removed.
  TempDir tmp_;
  const std::filesystem::path& dir_ = tmp_.path();
  TerminalHarness term_;
};

// Each case takes one row: an X in column 3 under its attributes, then an x after a reset. For
// "5;91;44" on row 5, 91 gives index 8 + 1 = 9 and 44 gives background 4.
TEST_F(TerminalHarnessTest, ColoursAndAttributesLandInTheirCells) {
  struct Case {
    const char* sgr;
    int fg, bg;
    bool bold, blink;
  } cases[] = {
      {"", kDefaultColour, kDefaultColour, false, false},
      {"37", 7, kDefaultColour, false, false},
      {"97", 15, kDefaultColour, false, false},
      {"1;37", 7, kDefaultColour, true, false},  // bold does not brighten the index
      {"5;91;44", 9, 4, false, true},
      {"30;107", 0, 15, false, false},
      {"38;5;200", 200, kDefaultColour, false, false},
  };
  std::string script = "printf '\\033[2J";
  int row = 1;
  for (const Case& c : cases)
    script += "\\033[" + std::to_string(row++) + ";3H\\033[" + c.sgr + "mX\\033[0mx";
  script += "'";
  ASSERT_EQ(run(shell(script)).describe(), "exit 0");
  // Numbered again from 1 in the same order, so that each case is checked on the row the script
  // gave it.
  row = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sgr);
    const ScreenCell got = term_.cell(3, row);
    EXPECT_EQ(got.text, "X");
    EXPECT_EQ(got.fg, c.fg);
    EXPECT_EQ(got.bg, c.bg);
    EXPECT_EQ(got.bold, c.bold);
    EXPECT_EQ(got.blink, c.blink);
    const ScreenCell after = term_.cell(4, row);  // after the reset
    EXPECT_EQ(after.text, "x");
    EXPECT_EQ(after.fg, kDefaultColour);
    EXPECT_EQ(after.bg, kDefaultColour);
    EXPECT_FALSE(after.bold);
    EXPECT_EQ(term_.cell(2, row).text, "");  // erased, never written
    // The never written cells read as spaces here. The increment sits in the last check of the
    // loop because the checks above need the same row.
    EXPECT_EQ(term_.row_text(row++), "  Xx");
  }
  EXPECT_NE(term_.output().find("\033[97mX"), std::string::npos);
}

TEST_F(TerminalHarnessTest, TextGoesWhereTheCursorIs) {
  ASSERT_EQ(
      run(shell("printf '\\033[2J\\033[HHello\\033[9;1Hrow nine\\033[20;5Ha\\nb'")).describe(),
      "exit 0");
  const std::vector<std::string> lines = term_.screen_lines();
  ASSERT_EQ(lines.size(), size_t{kTerminalRows});
  for (int row = 1; row <= kTerminalRows; ++row) {
    // The line feed comes out as CR LF, as on a real terminal.
    const std::string want = row == 1    ? "Hello"
                             : row == 9  ? "row nine"
                             : row == 20 ? "    a"
                             : row == 21 ? "b"
                                         : "";
    EXPECT_EQ(lines[row - 1], want) << term_.screen_dump();
  }
  // The b went to column 1 of row 21, which leaves the cursor on column 2. The extra parentheses
  // keep the macro from splitting the braces at the comma.
  EXPECT_EQ(term_.cursor(), (ScreenPos{2, 21}));
}

TEST_F(TerminalHarnessTest, TypedLineIsEchoedAndRead) {
  ASSERT_TRUE(term_.start(
      shell("printf 'Name: '; read x; printf '[%s]' \"$x\"; [ -t 0 ] && printf ' tty'")))
      << term_.error();
  // Typing before the prompt is out could put the echo ahead of it and spoil row 1.
  ASSERT_TRUE(term_.wait_for_text("Name:"));
  ASSERT_TRUE(term_.send("cube.raw\r"));
  // The echo on row 1 has no brackets, so only the program's own answer can satisfy this wait. The
  // echoed Enter has already moved that answer to row 2.
  EXPECT_TRUE(term_.wait_for_text("[cube.raw] tty")) << term_.screen_dump();
  EXPECT_EQ(term_.row_text(1), "Name: cube.raw");
  EXPECT_EQ(term_.row_text(2), "[cube.raw] tty");
  EXPECT_EQ(term_.wait_exit().describe(), "exit 0");
}

TEST_F(TerminalHarnessTest, ReportsHowTheProgramEnded) {
  struct Case {
    const char* script;
    const char* want;
  } cases[] = {
      {"exit 0", "exit 0"},
      {"exit 3", "exit 3"},
      {"kill -SEGV $$", "signal 11"},
  };
  for (const Case& c : cases) {
    TerminalHarness term;
    ASSERT_TRUE(term.start(shell(c.script))) << term.error();
    EXPECT_EQ(term.wait_exit().describe(), c.want) << c.script;
  }
}

// Whether process `pid` has ended (gone, or a zombie for whichever process
// adopted it). SIGKILL takes effect when the process is next scheduled, so
// it is allowed a moment.
bool process_ends(const std::string& pid) {
  const auto deadline = std::chrono::steady_clock::now() + Millis{2000};
  for (;;) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string id, name, state;
    // A process that is gone has no stat file, so the extraction fails and counts as ended.
    // Splitting at blanks finds the state only when the command name has none, as in "(sleep)".
    if (!(stat >> id >> name >> state) || state == "Z") return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
  }
}

// The background sleep ignores SIGHUP, so it would outlive the hangup of
// the terminal and hold it open.
TEST_F(TerminalHarnessTest, ProgramThatNeverEndsIsKilledWithWhatItLeftRunning) {
  ASSERT_TRUE(term_.start(shell("trap '' HUP; sleep 30 & echo \"child $!\"; wait")))
      << term_.error();
  ASSERT_TRUE(term_.wait_for_text("child "));
  // The program is still running, so this wait lasts its full 50 ms and leaves the harness usable.
  EXPECT_FALSE(term_.wait_for_text("never shown", Millis{50}));
  const ExitStatus status = term_.wait_exit(Millis{100});
  EXPECT_TRUE(status.timed_out);
  EXPECT_FALSE(status.exited);
  EXPECT_EQ(status.signal, SIGKILL);
  // "child " is six characters, so the rest of the row is the sleep's process id.
  EXPECT_TRUE(process_ends(term_.row_text(1).substr(6)));
}

// Here the shell ends by itself. Killing the rest of its session must leave its own status at
// "exit 0".
TEST_F(TerminalHarnessTest, WhatAnEndedProgramLeftRunningIsKilled) {
  ASSERT_TRUE(term_.start(shell("trap '' HUP; sleep 30 & echo \"child $!\""))) << term_.error();
  EXPECT_EQ(term_.wait_exit().describe(), "exit 0");
  EXPECT_TRUE(process_ends(term_.row_text(1).substr(6)));
}

TEST_F(TerminalHarnessTest, WaitingEndsWhenNothingCanChangeAnyMore) {
  ASSERT_TRUE(term_.start(shell("printf done"))) << term_.error();
  const auto before = std::chrono::steady_clock::now();
  // Returns once the program is reaped and the terminal is at its end, long before the 60 seconds;
  // the 30 second bound leaves room for a slow machine.
  EXPECT_FALSE(term_.wait_for_text("never shown", Millis{60000}));
  EXPECT_LT(std::chrono::steady_clock::now() - before, Millis{30000});
  EXPECT_EQ(term_.row_text(1), "done");
}

TEST_F(TerminalHarnessTest, EnvironmentAndDirectoryReachTheProgram) {
  // ${NAME-none} prints none only for an unset variable, so unset and empty stay distinct.
  const std::string show =
      "printf '[%s|%s|%s|%s]' \"${TERM-none}\" \"${FOO-none}\" \"${COLUMNS-none}\" \"$(pwd)\"";
  // Symbolic links are resolved to match what pwd prints. The line must fit in 80 columns for
  // row_text(1) to hold it whole: under /tmp the longest is 26 + 25 + 1 = 52.
  const std::string here = std::filesystem::canonical(dir_).string();
  struct Case {
    std::vector<std::pair<std::string, std::optional<std::string>>> changes;
    std::string want;
  } cases[] = {
      {{}, "[xterm-256color|none|none|" + here + "]"},
      {{{"TERM", "dumb"}, {"FOO", "bar baz"}}, "[dumb|bar baz|none|" + here + "]"},
      {{{"TERM", std::nullopt}, {"COLUMNS", "132"}}, "[none|none|132|" + here + "]"},
  };
  for (const Case& c : cases) {
    TerminalHarness term;
    ProgramLaunch launch = shell(show);
    launch.directory = dir_.string();
    launch.env_changes = c.changes;
    ASSERT_TRUE(term.start(launch)) << term.error();
    EXPECT_EQ(term.wait_exit().describe(), "exit 0");
    EXPECT_EQ(term.row_text(1), c.want);
  }
}

TEST_F(TerminalHarnessTest, StandardInputFromAFileAndErrorToAFile) {
  std::ofstream(dir_ / "answers") << "from file\n";
  ProgramLaunch launch = shell(
      "read x; [ -t 0 ] || printf 'not a tty '; printf '[%s]' \"$x\" >/dev/tty;"
      " printf 'bad\\n\\001' >&2; printf 'out'");
  launch.directory = dir_.string();
  launch.stdin_source = StdinSource::kFile;
  launch.stdin_path = "answers";  // relative to the program's directory
  launch.stderr_path = (dir_ / "errors").string();
  ASSERT_EQ(run(launch).describe(), "exit 0");
  EXPECT_EQ(term_.row_text(1), "not a tty [from file]out");
  // No CR added: the bytes went to a file, not through the terminal.
  EXPECT_EQ(read_file((dir_ / "errors").string()), "bad\n\001");
}

TEST_F(TerminalHarnessTest, StandardInputFromAPipeEndsWhenClosed) {
  ProgramLaunch launch = shell("cat; echo end");
  launch.stdin_source = StdinSource::kPipe;
  ASSERT_TRUE(term_.start(launch)) << term_.error();
  ASSERT_TRUE(term_.write_stdin("one\ntwo\n"));
  // Shows that data arrives while the pipe is still open; cat ends only after close_stdin().
  EXPECT_TRUE(term_.wait_for_text("two"));
  ASSERT_TRUE(term_.close_stdin());
  EXPECT_EQ(term_.wait_exit().describe(), "exit 0");
  // Input from a pipe is not echoed, so "one" and "two" take just rows 1 and 2.
  EXPECT_EQ(term_.row_text(3), "end") << term_.screen_dump();
  EXPECT_FALSE(term_.write_stdin("late"));
}

TEST_F(TerminalHarnessTest, WithoutControllingTerminal) {
  ProgramLaunch launch = shell(
      "if (: </dev/tty) 2>/dev/null; then echo tty; else echo none; fi; read x; echo \"got $x\" "
      ">&2");
  // The default standard input, the terminal, becomes a pipe here, which is what lets
  // write_stdin() work.
  launch.controlling_terminal = false;
  ASSERT_TRUE(term_.start(launch)) << term_.error();
  EXPECT_FALSE(term_.send("typed\r"));
  ASSERT_TRUE(term_.write_stdin("abc\n"));
  EXPECT_EQ(term_.wait_exit().describe(), "exit 0");
  // Standard output and error share one pipe, in order and with no CR added. Its bytes don't go to
  // the emulator, so the screen stays blank.
  EXPECT_EQ(term_.output(), "none\ngot abc\n");
  EXPECT_EQ(term_.row_text(1), "");
}

TEST_F(TerminalHarnessTest, FileSizeLimitApplies) {
  ProgramLaunch launch = shell("head -c 8 /dev/zero > big 2>/dev/null; echo \"status $?\"");
  launch.directory = dir_.string();
  launch.limits = {{RLIMIT_FSIZE, 4}};
  ASSERT_EQ(run(launch).describe(), "exit 0");
  EXPECT_EQ(term_.row_text(1),
            "status " + std::to_string(128 + SIGXFSZ));  // as the kernel sends it
  // The first four of the eight bytes fit under the limit; writing beyond them raises the signal.
  EXPECT_EQ(std::filesystem::file_size(dir_ / "big"), 4u);
}

TEST_F(TerminalHarnessTest, UnicodeCharactersFillTheirCells) {
  // U+25A0 black square, sharp s, then a wide CJK character.
  ASSERT_EQ(run(shell("printf '\\342\\226\\240\\303\\237\\344\\270\\255x'")).describe(), "exit 0");
  EXPECT_EQ(term_.cell(1, 1).text, "\u25A0");
  EXPECT_EQ(term_.cell(2, 1).text, "\u00DF");
  EXPECT_EQ(term_.cell(3, 1).text, "\u4E2D");
  EXPECT_EQ(term_.cell(3, 1).width, 2);
  // The wide character covers columns 3 and 4, so x lands in column 5, and row_text() adds no
  // space for the right half.
  EXPECT_EQ(term_.cell(4, 1).text, "");
  EXPECT_EQ(term_.cell(4, 1).width, 0);
  EXPECT_EQ(term_.cell(5, 1).text, "x");
  EXPECT_EQ(term_.row_text(1), "\u25A0\u00DF\u4E2Dx");
}

TEST_F(TerminalHarnessTest, CursorPositionQueryIsAnswered) {
  // Canonical mode is off because the answer has no line end to release it, and echo is off to
  // keep it from the screen. ESC [ 5 ; 1 0 R is the seven bytes head reads; tr makes the ESC a
  // visible E.
  ASSERT_TRUE(
      term_.start(shell("stty -icanon -echo; printf '\\033[5;10H\\033[6n'; a=$(head -c 7 | tr "
                        "'\\033' E); printf '\\033[Hgot %s' \"$a\"")))
      << term_.error();
  EXPECT_TRUE(term_.wait_for_text("got E[5;10R")) << term_.screen_dump();
  EXPECT_EQ(term_.wait_exit().describe(), "exit 0");
}

TEST_F(TerminalHarnessTest, KeepsEveryByteOfLargeOutput) {
  constexpr size_t kBytes = 300000;  // several times the terminal's buffer
  ASSERT_EQ(
      run(shell("head -c " + std::to_string(kBytes) + " /dev/zero | tr '\\000' x")).describe(),
      "exit 0");
  // Wrapping at 80 columns happens only in the emulator, and with no line feeds nothing is added.
  // At 65536 bytes a read this takes at least five reads.
  EXPECT_EQ(term_.output(), std::string(kBytes, 'x'));
}

TEST_F(TerminalHarnessTest, StartFailuresSayWhichStepAndWhy) {
  struct Case {
    const char* path;
    const char* directory;
    const char* want;
  } cases[] = {
      {"/nonexistent/prog", "", "cannot start /nonexistent/prog: executing it: No such file"},
      {"/bin/sh", "/nonexistent/dir",
       "cannot start /bin/sh: changing to directory /nonexistent/dir: No such file"},
  };
  for (const Case& c : cases) {
    ProgramLaunch launch;
    launch.path = c.path;
    launch.directory = c.directory;
    TerminalHarness term;
    EXPECT_FALSE(term.start(launch));
    // rfind from position 0 is a prefix test, so the end of the system's message is left open.
    EXPECT_EQ(term.error().rfind(c.want, 0), 0u) << term.error();
  }
  ProgramLaunch missing_input = shell("true");
  missing_input.stdin_source = StdinSource::kFile;
  missing_input.stdin_path = (dir_ / "missing").string();
  EXPECT_FALSE(term_.start(missing_input));
  EXPECT_NE(term_.error().find("opening standard input file " + missing_input.stdin_path +
                               ": No such file"),
            std::string::npos)
      << term_.error();
}

}  // namespace
}  // namespace tweenoid
