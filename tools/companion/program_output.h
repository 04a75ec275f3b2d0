// What a companion program writes of its own and how it ends. Its results
// (the help, the version, a count) go to standard output, and every other
// line, what was done and what went wrong, to standard error as
// "PROGRAM: line"; both in UTF-8 with the control characters of outside
// text (names, file content, a library's words) written as \xNN, so that
// none of them can move the cursor or talk to the terminal.
#ifndef TWEENOID_COMPANION_PROGRAM_OUTPUT_H_
#define TWEENOID_COMPANION_PROGRAM_OUTPUT_H_

#include <optional>
#include <ostream>
#include <string>

#include "text/status.h"

namespace tweenoid {

// The exit statuses of every companion program.
constexpr int kExitDone = 0;
// A file could not be read, had no triangles to use, or could not be written.
constexpr int kExitFileError = 1;
// The command line was wrong, or would write over an input.
constexpr int kExitUsage = 2;

class ProgramOutput {
 public:
  // The output of `program` ("tweenoid-view") on `out` and `err`.
  ProgramOutput(const char* program, std::ostream& out, std::ostream& err)
      : program_(program), out_(out), err_(err) {}

  // Writes `line` and a line end to standard output, escaped.
  void result(const std::string& line) const;

  // Writes "PROGRAM: line" to standard error, escaped.
  void say(const std::string& line) const;

  // Says what went wrong; returns kExitFileError.
  int fail(const Status& failure) const;

  // The exit status of work that ended as `done`: kExitDone, or, when it
  // failed, what fail() gives.
  int end(const Status& done) const { return done.ok() ? kExitDone : fail(done); }

  // The end every companion's command line comes to before the work: a
  // wrong one (`usable` failed) is said with a hint to try --help, and
  // gives kExitUsage; else --help writes `help_text`, --version the
  // program and the project's version, and gives kExitDone (help first
  // when both are asked for). Returns nullopt when the work is to be done.
  std::optional<int> end_command_line(const Status& usable, bool help, bool version,
                                      const std::string& help_text) const;

 private:
  const char* program_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace tweenoid

#endif  // TWEENOID_COMPANION_PROGRAM_OUTPUT_H_
