#include "platform/std_streams.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "console/line_editor.h"
#include "platform/console.h"
#include "platform/interrupt.h"
#include "platform/os.h"
#include "text/cp437.h"

namespace tweenoid {

namespace {

constexpr size_t kStdinBlock = 4096;

// Whether fd is this process's controlling terminal, where the console
// shows: then what is written there goes onto the console's model.
bool on_console(int fd) { return console_shown() && isatty(fd) && tcgetsid(fd) == getsid(0); }

struct Streams {
  bool probed = false;
  bool out_tty = false, out_console = false, err_console = false;
  std::string out_pending;
  std::string in;  // bytes read and not yet taken
  size_t in_pos = 0;
  bool in_done = false;
  std::string typed;  // keystrokes read from the terminal and not yet edited
  size_t typed_pos = 0;
};

Streams s;

void at_exit() { flush_stdout(); }

void probe() {
  if (s.probed) return;
  s.probed = true;
  s.out_tty = isatty(STDOUT_FILENO);
  s.out_console = on_console(STDOUT_FILENO);
  s.err_console = on_console(STDERR_FILENO);
  std::atexit(at_exit);
}

// Reads a block of standard input into `*into`; returns false at its end
// or on an error. A signal that interrupts the wait (a resize, a return
// from a stop) gets the screen drawn again, and the wait goes on.
bool read_block(std::string* into) {
  char buf[kStdinBlock];
  for (;;) {
    if (!interrupt_wait_for_input(STDIN_FILENO)) {
      console_refresh();
      continue;
    }
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
      into->append(buf, static_cast<size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) {
      console_refresh();
      continue;
    }
    return false;
  }
}

// The next keystroke from the terminal, or -1 at its end.
int next_key() {
  if (s.typed_pos == s.typed.size()) {
    s.typed.clear();
    s.typed_pos = 0;
    if (!read_block(&s.typed)) return -1;
  }
  return static_cast<unsigned char>(s.typed[s.typed_pos++]);
}

// Shows the echo of `line` on the console and the terminal, redrawing only
// the cells that changed since it last did.
void show(LineEditor& line) {
  console_echo_edit(line.echo(), line.shown_cells());
  line.shown();
  console_refresh();
}

// One line typed at the terminal, edited and echoed through the console
// as the line discipline would (console/line_editor.h). Returns false at
// the end of the input. The echo is drawn whenever the keys read so far
// are edited, once per block of a paste.
bool read_typed_line(std::string* into) {
  LineEditor line;
  console_echo_begin();
  for (;;) {
    if (s.typed_pos == s.typed.size()) show(line);
    const int key = next_key();
    if (key < 0) {
      into->append(line.bytes());
      return !line.empty();
    }
    switch (line.take(static_cast<char>(key), s.typed, &s.typed_pos)) {
      case LineEditor::Result::kEditing:
        break;
      case LineEditor::Result::kEnter:
        show(line);
        console_stream_text("\n");
        into->append(line.bytes());
        into->push_back('\n');
        return true;
      case LineEditor::Result::kEndLine:
        show(line);
        into->append(line.bytes());  // the line so far, as the line discipline gives it
        return true;
      case LineEditor::Result::kEndInput:
        return false;
    }
  }
}

}  // namespace

void write_stdout(std::string_view cp437) {
  probe();
  if (s.out_console) {
    console_stream_text(cp437);
    return;
  }
  const std::string utf8 = cp437_to_utf8(cp437);
  if (!s.out_tty) {
    s.out_pending += utf8;
    return;
  }
  console_refresh();
  os::write_all(STDOUT_FILENO, utf8.data(), utf8.size());
}

void flush_stdout() {
  if (s.out_pending.empty()) return;
  os::write_all(STDOUT_FILENO, s.out_pending.data(), s.out_pending.size());
  s.out_pending.clear();
}

int peek_stdin() {
  probe();
  if (s.in_pos < s.in.size()) return static_cast<unsigned char>(s.in[s.in_pos]);
  if (s.in_done) return -1;
  flush_stdout();
  console_refresh();
  s.in.clear();
  s.in_pos = 0;
  const bool more = console_owns_input() ? read_typed_line(&s.in) : read_block(&s.in);
  if (!more) s.in_done = true;
  if (s.in.empty()) return -1;
  return static_cast<unsigned char>(s.in[0]);
}

void take_stdin() {
  if (s.in_pos < s.in.size()) ++s.in_pos;
}

void report_failure(std::string_view cp437) {
  probe();
  flush_stdout();
  console_start_row();
  if (s.err_console) {
    std::string line(cp437);
    line += '\n';
    console_stream_text(line);
    return;
  }
  console_refresh();
  std::string line = cp437_to_utf8(cp437);
  line += '\n';
  os::write_all(STDERR_FILENO, line.data(), line.size());
}

}  // namespace tweenoid
