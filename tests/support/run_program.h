// Running a built program from a test as a shell runs a command with its
// streams redirected: the arguments, some text on standard input, and back
// what it wrote to standard output and standard error and how it ended.
// It runs without a terminal (so a program that looks for one, for a
// progress bar say, finds none), in the test's working directory, through
// TerminalHarness, which also bounds the wait.
#ifndef TWEENOID_TESTS_SUPPORT_RUN_PROGRAM_H_
#define TWEENOID_TESTS_SUPPORT_RUN_PROGRAM_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/terminal_harness.h"

namespace tweenoid {

// Long enough for a loaded CI machine; only a program that hangs waits it out.
constexpr Millis kProgramTimeout{20000};

struct ProgramRun {
  int exit_code = -1;  // -1 when it did not exit by itself (a signal, the timeout)
  std::string out;     // its standard output, byte for byte
  std::string err;     // and its standard error
};

// Runs the program at `path` with `args` and `input` on its standard input,
// then the end of the file there. A program that can't be started or is
// still running at `timeout` (then killed) is a test failure with the
// reason, and gives exit_code -1.
inline ProgramRun run_program(const std::string& path, const std::vector<std::string>& args,
                              const std::string& input = "", Millis timeout = kProgramTimeout) {
  TempDir scratch;  // the harness sends standard error to a file
  ProgramLaunch launch;
  launch.path = path;
  launch.args = args;
  launch.controlling_terminal = false;
  launch.stdin_source = StdinSource::kPipe;
  launch.stderr_path = scratch.file("stderr");
  TerminalHarness program;
  ProgramRun run;
  if (!program.start(launch)) {
    ADD_FAILURE() << path << ": " << program.error();
    return run;
  }
  // A program that ends without reading its input closes the pipe: not
  // the test's concern here, its exit status and streams are.
  if (!input.empty()) program.write_stdin(input, timeout);
  program.close_stdin(timeout);
  const ExitStatus status = program.wait_exit(timeout);
  if (status.timed_out) ADD_FAILURE() << path << ": " << status.describe();
  if (status.exited) run.exit_code = status.code;
  run.out = program.output();
  run.err = scratch.read("stderr");
  return run;
}

}  // namespace tweenoid

#endif  // TWEENOID_TESTS_SUPPORT_RUN_PROGRAM_H_
