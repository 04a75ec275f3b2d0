// Runs a program in a pseudo-terminal (80 columns by 25 rows unless told)
// and reads its screen through a real terminal emulator (libvterm), for
// end-to-end tests of the console tool.
//
// The program gets the pseudo-terminal as its controlling terminal (so
// /dev/tty works) and, by default, as standard input, output and error.
// The line discipline is as on a real terminal: canonical mode with echo,
// Enter is "\r" (turned into "\n" by ICRNL), output "\n" becomes "\r\n".
// Everything the program writes goes into the emulator and is also kept
// as raw bytes; rows scrolled off the top are gone from the screen (no
// scrollback) but stay in the bytes. Answers the emulator gives to queries (a cursor position
// report for "\e[6n", say) go back to the program as a terminal's would.
//
// There is no background thread: the terminal is drained and the typed
// bytes delivered whenever the test calls send(), write_stdin(),
// close_stdin() or one of the wait functions, so between those calls the
// screen does not change. Every wait is bounded by a timeout; a program
// that never ends is killed, never waited for without end.
//
// The program is started as support/child_process.h starts programs.
// Failures to start are returned with a message (which step failed and
// the system's reason); nothing here prints.
#ifndef TWEENOID_TESTS_TERMINAL_HARNESS_H_
#define TWEENOID_TESTS_TERMINAL_HARNESS_H_

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/child_process.h"

struct VTerm;
struct VTermScreen;

namespace tweenoid {

constexpr int kTerminalColumns = 80;
constexpr int kTerminalRows = 25;

using Millis = std::chrono::milliseconds;
// Long enough for a loaded CI machine; only a failing test waits it out.
constexpr Millis kDefaultTimeout{5000};

// Where the program's standard input comes from.
enum class StdinSource {
  kTerminal,  // the pseudo-terminal (with no terminal: a pipe, as kPipe)
  kFile,      // the file ProgramLaunch::stdin_path
  kPipe,      // a pipe the test writes with write_stdin() and close_stdin()
};

// How to start the program.
struct ProgramLaunch {
  std::string path;               // the executable, not searched on PATH
  std::vector<std::string> args;  // argv[1...]; argv[0] is `path`
  std::string directory;          // working directory; empty: the test's

  // The environment is the test's own with TERM=xterm-256color and without
  // COLUMNS and LINES (which would contradict the terminal's size), then
  // these changes in order: a value sets the variable, none unsets it.
  std::vector<std::pair<std::string, std::optional<std::string>>> env_changes;
  void set_env(std::string name, std::string value) {
    env_changes.emplace_back(std::move(name), std::move(value));
  }
  void unset_env(std::string name) { env_changes.emplace_back(std::move(name), std::nullopt); }

  // Relative file names are taken from `directory`, as a shell would take
  // the redirections of a command run there.
  StdinSource stdin_source = StdinSource::kTerminal;
  std::string stdin_path;  // for StdinSource::kFile

  // When set, standard error goes to this file (created or emptied), so
  // that tests see its exact bytes; otherwise to the terminal.
  std::string stderr_path;

  std::vector<ResourceLimit> limits;

  // When above 0, the program runs on this many processors only.
  int cpus = 0;

  // The terminal's size, when there is one.
  int columns = kTerminalColumns;
  int rows = kTerminalRows;

  // False starts the program in a new session with no controlling terminal
  // at all: no pseudo-terminal, standard input from a pipe (or the file),
  // standard output (and standard error unless stderr_path) into a pipe
  // that output() collects. The screen then stays blank.
  bool controlling_terminal = true;
};

// A colour as a cell holds it: a palette index 0-255 (SGR 30-37 are 0-7,
// 90-97 are 8-15; bold does not brighten the index) or one of these.
constexpr int kDefaultColour = -1;  // no SGR colour in effect
constexpr int kRgbColour = -2;      // a direct (24-bit) colour

struct ScreenCell {
  // The cell's characters in UTF-8 (a base and its combining marks);
  // empty when erased and in the right half of a wide character.
  std::string text;
  int width = 1;  // 2 for a wide character, 0 for its right half
  int fg = kDefaultColour;
  int bg = kDefaultColour;
  bool bold = false;
  bool blink = false;
  bool underline = false;
  bool reverse = false;
};

// A screen position, both counted from 1.
struct ScreenPos {
  int column;
  int row;
  bool operator==(const ScreenPos& o) const { return column == o.column && row == o.row; }
  // Prints "(column, row)" in test failure messages.
  friend std::ostream& operator<<(std::ostream& os, const ScreenPos& p) {
    return os << "(" << p.column << ", " << p.row << ")";
  }
};

class TerminalHarness {
 public:
  TerminalHarness();
  // Kills the program (and every process of its session) if it is still
  // running.
  ~TerminalHarness();
  TerminalHarness(const TerminalHarness&) = delete;
  TerminalHarness& operator=(const TerminalHarness&) = delete;

  // Starts the program. Returns false when it could not be started (the
  // terminal, a redirection file, the directory, a limit or the exec
  // failed); error() then says which and why. Call once.
  bool start(const ProgramLaunch& launch);
  const std::string& error() const { return error_; }

  // Types `bytes` into the terminal, draining it meanwhile. Returns false
  // when they could not all be delivered in time or there is no terminal.
  bool send(std::string_view bytes, Millis timeout = kDefaultTimeout);

  // Writes to the program's standard input pipe (StdinSource::kPipe, or
  // no terminal), and closes it so the program reads the end of file.
  // Both return false when there is no such pipe, the program closed it or the
  // bytes could not be delivered in time.
  bool write_stdin(std::string_view bytes, Millis timeout = kDefaultTimeout);
  bool close_stdin(Millis timeout = kDefaultTimeout);

  // Drains the terminal until `done()` holds; returns false when it does
  // not by the deadline, or at once when the program has ended and all its
  // output is read (nothing can change any more).
  bool wait_until(const std::function<bool()>& done, Millis timeout = kDefaultTimeout);
  // Waits for `text` to appear within one row of the screen.
  bool wait_for_text(std::string_view text, Millis timeout = kDefaultTimeout);
  // Waits for `bytes` to appear in output().
  bool wait_for_output(std::string_view bytes, Millis timeout = kDefaultTimeout);

  // Waits for the program to end and reads the rest of its output. On
  // timeout kills it and reports timed_out. Further calls return the same
  // status. Once the program has ended, whatever it left running in its
  // session is killed (a shell's jobs too, each in a process group of its
  // own), so that nothing outlives the test or holds the terminal open.
  ExitStatus wait_exit(Millis timeout = kDefaultTimeout);

  // Changes the terminal's size, as a window resized does (the program gets
  // SIGWINCH). Returns false when there is no terminal.
  bool resize(int columns, int rows);

  // The terminal's modes as the program has set them (echo, canonical
  // input ...). Returns false when there is no terminal.
  bool terminal_modes(termios* modes) const;

  // The text of `row` (1 to the terminal's rows) in UTF-8 with trailing blanks removed; an
  // erased cell reads as a space.
  std::string row_text(int row) const;
  // All the rows as row_text() gives them.
  std::vector<std::string> screen_lines() const;
  // The screen as numbered lines, for failure messages.
  std::string screen_dump() const;
  // The cell at `column`, `row`, counted from 1.
  ScreenCell cell(int column, int row) const;
  // Where the next character goes. After a full row the cursor stays on
  // column 80 until the next character wraps it, as on xterm.
  ScreenPos cursor() const;

  // Every byte the program wrote to the terminal, escape sequences and the
  // terminal's echo of typed input included (with no terminal: every byte
  // it wrote to its standard output pipe). A pseudo-terminal does not keep
  // the boundaries of the program's writes.
  const std::string& output() const { return output_; }

  pid_t pid() const { return child_.pid(); }

 private:
  static void on_vterm_output(const char* bytes, size_t len, void* self);
  // One round of poll: reads what is there, writes what is pending, notices
  // the end of the program. Waits at most `slice`.
  void pump(Millis slice);
  void read_from(int* fd);
  void write_pending(int* fd, std::string* pending);
  void notice_exit();
  // Waits for the program's end (it has ended or was killed) and records
  // how it ended.
  void reap();
  // Pumps until `*pending` is written; false if not in time or `*fd` closed.
  bool flush(const std::string* pending, const int* fd, Millis timeout);
  // Nothing can change any more: the program has ended (or never started)
  // and all its output is read.
  bool finished() const;

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string error_;
  ChildProcess child_;
  ExitStatus status_;
  int master_ = -1;      // the terminal's master side; -1 once at its end
  int modes_fd_ = -1;    // the master side too, kept to the end
  int out_pipe_ = -1;    // standard output with no terminal; -1 once at its end
  int stdin_pipe_ = -1;  // the write end of the standard input pipe
  bool has_terminal_ = false;
  int columns_ = kTerminalColumns;
  int rows_ = kTerminalRows;
  std::string to_terminal_;  // typed bytes and emulator answers not yet written
  std::string to_stdin_;
  std::string output_;
};

}  // namespace tweenoid

#endif  // TWEENOID_TESTS_TERMINAL_HARNESS_H_
