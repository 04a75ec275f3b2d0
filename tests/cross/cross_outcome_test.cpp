/*
 * Tests the check that runs a build on a case and compares what two builds leave behind. The
 * comparison is tested on outcomes made by hand, so no program runs there; the run itself is
 * tested with ordinary commands such as sh, wc and tail in place of a build. Each of those
 * commands goes through resolve_command first, then run_case lays out a folder inside a TempDir,
 * feeds the answers and fills an Outcome, whose fields the tests read.
 */
#include "cross_outcome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/temp_dir.h"

namespace tweenoid {
namespace {

// The comparison is what makes the cross-processor check worth anything: a
// difference it misses passes every build. Each case changes one thing of
// a complete outcome.
TEST(FirstDifferenceTest, FindsEveryKindOfDifference) {
  Outcome base;
  base.ending = "exit 0";
  base.exited = true;
  base.status = 0;
  base.out = "First object filename: ";
  base.err = "";
  base.entries = {
      {CaseEntry::Kind::kFile, "a.raw", "1 2 3 4 5 6 7 8 9\n"},
      {CaseEntry::Kind::kFile, "m000.raw",
       " 0.0000  1.0000  2.0000\r\n 3.0000  4.0000  5.0000\r\n"},
      {CaseEntry::Kind::kFile, "m001.raw",
       " 0.3333  1.0000  2.0000\r\n 3.0000  4.0000  5.0000\r\n"},
      {CaseEntry::Kind::kFolder, "sub", ""},
  };
  struct Case {
    const char* what;
    void (*change)(Outcome*);
    const char* want;  // a part of the description
  } cases[] = {
      {"nothing", [](Outcome*) {}, ""},
      {"the ending", [](Outcome* o) { o->ending = "exit 1"; },
       "ended differently: x87 exit 0, s390x exit 1"},
      {"standard error", [](Outcome* o) { o->err = "\xE4 Cannot open\n"; },
       "standard error differs at line 1"},
      {"standard output", [](Outcome* o) { o->out += "x"; }, "standard output differs at line 1"},
      {"a last digit", [](Outcome* o) { o->entries[2].bytes[6] = '4'; },
       "m001.raw differs at line 1 (byte 6 of 50 and 50):\n  x87: \" 0.3333  1.0000  "
       "2.0000\\x0D\\x0A\"\n"
       "  s390x: \" 0.3334"},
      {"a later line", [](Outcome* o) { o->entries[1].bytes[40] = '9'; },
       "m000.raw differs at line 2"},
      {"a file cut short", [](Outcome* o) { o->entries[1].bytes.resize(25); },
       "(byte 25 of 50 and 25)"},
      {"a frame missing", [](Outcome* o) { o->entries.erase(o->entries.begin() + 2); },
       "m001.raw is left by x87 only"},
      {"an extra frame",
       [](Outcome* o) {
         // Goes at the end, as entries are sorted by path and "zz.raw" comes after "sub".
         o->entries.push_back({CaseEntry::Kind::kFile, "zz.raw", ""});
       },
       "zz.raw is left by s390x only"},
      {"a temporary left",
       [](Outcome* o) {
         // Goes at the front, since '.' sorts before the letters.
         o->entries.insert(o->entries.begin(), {CaseEntry::Kind::kFile, ".m001", ""});
       },
       ".m001 is left by s390x only"},
      {"a folder for a file", [](Outcome* o) { o->entries[3].kind = CaseEntry::Kind::kFile; },
       "sub is a folder for x87 and a file for s390x"},
      {"an input changed", [](Outcome* o) { o->entries[0].bytes = ""; }, "a.raw differs at line 1"},
  };
  for (const Case& c : cases) {
    Outcome got = base;
    c.change(&got);
    const std::string d = first_difference(base, "x87", got, "s390x");
    // An empty string is found in every string, so the case without a difference needs an exact
    // comparison.
    if (c.want[0] == '\0') {
      EXPECT_EQ(d, "") << c.what;
    } else {
      EXPECT_NE(d.find(c.want), std::string::npos) << c.what << ":\n" << d;
    }
  }
}

TEST(EscapedTest, ControlBytesAndHighBytes) {
  EXPECT_EQ(escaped("a\r\n\x1B[2J\\\xE4"), "a\\x0D\\x0A\\x1B[2J\\\\\\xE4");
  EXPECT_EQ(escaped(std::string(200, 'q'), 5), "qqqqq...");
}

// A build is run as the tool would be by a script: in the case's folder
// laid out fresh, the answers on a pipe, no controlling terminal, nothing
// of the caller's environment; everything it leaves is gathered.
TEST(RunCaseTest, RunsInAFreshFolderFromAPipeWithoutATerminal) {
  TempDir work;
  // The terminal is tried in a subshell, because a failed redirection on ":" can end a POSIX
  // shell; there it ends only the subshell, and the else branch runs.
  const std::string script =
      "read a b; echo \"$a+$b\"; "
      "if [ -p /dev/stdin ]; then echo pipe; fi; "
      "if (: </dev/tty) 2>/dev/null; then echo terminal; else echo no terminal; fi; "
      "echo \"${HOME:-no home} ${LC_ALL}\"; "
      "mkdir -p out && printf 'x\\r\\n' >out/m000.raw && echo oops >&2; exit 3";
  BuildCommand sh{"sh", {"sh", "-c", script}};
  std::string error;
  ASSERT_TRUE(resolve_command(&sh, &error)) << error;
  Case c{
      "t",
      {{CaseEntry::Kind::kFile, "a.raw", "1 2 3"}, {CaseEntry::Kind::kLink, "link.raw", "a.raw"}},
      "one two\n"};
  std::filesystem::create_directories(work.path() / "case");
  // If this file outlived the layout, the folder would hold five entries instead of four.
  work.write("case/stale.raw", "left from before");
  Outcome o;
  ASSERT_TRUE(run_case(sh, c, work.path() / "case", std::chrono::milliseconds(20000), &o, &error))
      << error;
  EXPECT_EQ(o.ending, "exit 3");
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.status, 3);
  EXPECT_EQ(o.out, "one+two\npipe\nno terminal\nno home C\n");
  EXPECT_EQ(o.err, "oops\n");
  ASSERT_EQ(o.entries.size(), 4u);
  EXPECT_EQ(o.entries[0], (FolderEntry{CaseEntry::Kind::kFile, "a.raw", "1 2 3"}));
  // A link's bytes are its target, "a.raw", not the "1 2 3" that following it would give.
  EXPECT_EQ(o.entries[1], (FolderEntry{CaseEntry::Kind::kLink, "link.raw", "a.raw"}));
  EXPECT_EQ(o.entries[2], (FolderEntry{CaseEntry::Kind::kFolder, "out", ""}));
  EXPECT_EQ(o.entries[3], (FolderEntry{CaseEntry::Kind::kFile, "out/m000.raw", "x\r\n"}));
}

TEST(RunCaseTest, AnswersLargerThanAPipeAndAProgramThatNeverReads) {
  TempDir work;
  std::string error;
  // 1 << 20 is 1048576 bytes, more than a pipe holds by default, so the answers can't all be
  // written before the program starts reading.
  const std::string big(1 << 20, 'a');
  BuildCommand count{"wc", {"wc", "-c"}};
  ASSERT_TRUE(resolve_command(&count, &error)) << error;
  Outcome o;
  ASSERT_TRUE(run_case(count, Case{"big", {}, big}, work.path() / "big",
                       std::chrono::milliseconds(20000), &o, &error));
  // wc prints its count only at end of input, so this also shows that the pipe was closed after
  // the last byte.
  EXPECT_EQ(o.out, std::to_string(big.size()) + "\n");
  // Ending without reading its input is an ordinary end.
  BuildCommand quick{"true", {"true"}};
  ASSERT_TRUE(resolve_command(&quick, &error)) << error;
  // Writing to a pipe whose reader has gone raises SIGPIPE or fails with EPIPE; neither may end
  // the test or make run_case return false.
  ASSERT_TRUE(run_case(quick, Case{"q", {}, big}, work.path() / "q",
                       std::chrono::milliseconds(20000), &o, &error));
  EXPECT_EQ(o.ending, "exit 0");
}

TEST(RunCaseTest, AProgramThatHangsIsKilledAtTheDeadline) {
  TempDir work;
  std::string error;
  BuildCommand hang{"hang", {"tail", "-f", "/dev/null"}};
  ASSERT_TRUE(resolve_command(&hang, &error)) << error;
  Outcome o;
  ASSERT_TRUE(run_case(hang, Case{"h", {}, ""}, work.path() / "h", std::chrono::milliseconds(200),
                       &o, &error));
  // The 200 ms limit is shown in seconds with one decimal.
  EXPECT_EQ(o.ending, "still running after 0.2 s");
  EXPECT_FALSE(o.exited);
}

TEST(ResolveCommandTest, MissingProgramsAreNamed) {
  std::string error;
  BuildCommand missing{"aarch64", {"no-such-emulator-here", "build/tweenoid"}};
  EXPECT_FALSE(resolve_command(&missing, &error));
  EXPECT_EQ(error, "aarch64: no-such-emulator-here is not on PATH");
  // A first word with a slash is not looked up on PATH, so the message carries the system's text
  // for a missing file.
  BuildCommand gone{"x87", {"./no/such/tweenoid"}};
  EXPECT_FALSE(resolve_command(&gone, &error));
  EXPECT_NE(error.find("no/such/tweenoid: No such file or directory"), std::string::npos) << error;
}

}  // namespace
}  // namespace tweenoid
