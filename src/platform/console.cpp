#include "platform/console.h"

#include "platform/console_test_helper.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/interrupt.h"
#include "platform/os.h"
#include "text/cp437.h"

namespace tweenoid {

namespace {

// Restores the terminal's colours, for the end of the program.
constexpr char kRestore[] = "\x1b[0m";
// After a signal the cursor stands wherever the last refresh left it, often
// after a status row: the shell's prompt goes on a line of its own.
constexpr char kNewLine[] = "\r\n";
// The palette's own order is the ANSI order with red and blue swapped.
constexpr int kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The terminal, when the console shows on one.
struct Terminal {
  int fd = -1;
  int columns = kScreenColumns;
  int rows = kScreenRows;
  int view_top = 1;                         // the model row on its first row
  Cell shown[kScreenRows][kScreenColumns];  // what its rows display now
  int cursor_x = 0, cursor_y = 0;           // its cursor; 0 when not known
  Cell sgr = kBlankDefault;                 // its current colours (glyph unused)
  bool sgr_known = false;
  bool repaint = false;  // clear it and draw everything
  bool owns_input = false;
  struct termios saved;  // its modes as the program found them
  struct termios owned;  // the program's: no echo, no line editing
};

struct Console {
  Screen screen;
  Terminal term;
};

Console g;

// What the signal handlers use: plain copies, set before they can run.
volatile int g_signal_fd = -1;
volatile sig_atomic_t g_modes_taken = 0;

// Writes to the terminal. A terminal that went away leaves the run and its
// files going on: the error is not looked at.
void write_to_terminal(int fd, const char* p, size_t n) { os::write_all(fd, p, n); }

bool in_foreground(int fd) { return tcgetpgrp(fd) == getpgrp(); }

// Sets the terminal's modes to `modes`, even from the background: with
// SIGTTOU blocked the kernel lets a process out of the foreground set them
// rather than stopping it. Async-signal-safe.
void set_modes_anyway(int fd, const struct termios& modes) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &ttou, &old);
  if (tcsetattr(fd, TCSANOW, &modes) == 0) g_modes_taken = 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Async-signal-safe: the terminal as it was, before a stop or the end.
// Under a wrapper that stops at once on Ctrl-Z (a shell script, make) the
// shell may have the terminal back already: its modes are still the ones
// it handed over (a shell that keeps its own sets them again), and the
// program must not stop on SIGTTOU here. The line end is left out then,
// for it would land below the shell's prompt.
void restore_terminal() {
  const int fd = g_signal_fd;
  if (fd < 0) return;
  if (g_modes_taken) set_modes_anyway(fd, g.term.saved);
  write_to_terminal(fd, kRestore, sizeof kRestore - 1);
  if (in_foreground(fd)) write_to_terminal(fd, kNewLine, sizeof kNewLine - 1);
}

// Async-signal-safe: the program's modes again, after a stop. A program
// continued in the background leaves the terminal to the foreground (and
// setting it from there would stop the program again).
void take_terminal() {
  const int fd = g_signal_fd;
  if (fd < 0 || !g.term.owns_input || !in_foreground(fd)) return;
  if (tcsetattr(fd, TCSANOW, &g.term.owned) == 0) g_modes_taken = 1;
}

void append_number(std::string* out, int v) {
  char buf[16];
  const int n = std::snprintf(buf, sizeof buf, "%d", v);
  out->append(buf, static_cast<size_t>(n));
}

void append_sgr(std::string* out, const Cell& c) {
  *out += "\x1b[0";
  if (c.fg != kDefaultColor) {
    *out += ';';
    append_number(out, (c.fg < 8 ? 30 : 90) + kAnsiOrder[c.fg & 7]);
  }
  if (c.bg != kDefaultColor) {
    *out += ';';
    append_number(out, 40 + kAnsiOrder[c.bg & 7]);
  }
  if (c.blink) *out += ";5";
  *out += 'm';
}

bool same_colors(const Cell& a, const Cell& b) {
  return a.fg == b.fg && a.bg == b.bg && a.blink == b.blink;
}

void move_terminal_cursor(std::string* out, int x, int y) {
  Terminal& t = g.term;
  if (t.cursor_x == x && t.cursor_y == y) return;
  *out += "\x1b[";
  append_number(out, y);
  *out += ';';
  append_number(out, x);
  *out += 'H';
  t.cursor_x = x;
  t.cursor_y = y;
}

// The model row shown on the terminal's first row: 1 when the terminal has
// the model's rows, else the one that brings the last row in use (the
// cursor's or the last with text) onto its last row.
int view_top() {
  const Terminal& t = g.term;
  if (t.rows >= kScreenRows) return 1;
  int bottom = g.screen.cursor_y();
  for (int y = kScreenRows; y > bottom; --y) {
    if (!g.screen.row_blank(y)) {
      bottom = y;
      break;
    }
  }
  return std::max(1, bottom - t.rows + 1);
}

void read_size() {
  Terminal& t = g.term;
  struct winsize ws;
  if (ioctl(t.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    t.columns = ws.ws_col;
    t.rows = ws.ws_row;
  }
}

// Writes the cells that differ from what the terminal shows, then puts its
// cursor at the model's, all in one write.
void render() {
  Terminal& t = g.term;
  g.screen.mark_shown();
  if (t.fd < 0) return;
  if (interrupt_take_repaint()) {
    read_size();
    t.repaint = true;
  }
  const int top = view_top();
  if (top != t.view_top) {
    t.view_top = top;
    t.repaint = true;
  }
  std::string out;
  out.reserve(256);
  if (t.repaint) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    for (auto& row : t.shown) {
      for (Cell& c : row) c = kBlankDefault;
    }
    t.sgr = kBlankDefault;
    t.sgr_known = true;
    t.cursor_x = t.cursor_y = 1;
    t.repaint = false;
  }
  const int rows = std::min(t.rows, kScreenRows);
  const int cols = std::min(t.columns, kScreenColumns);
  for (int ty = 1; ty <= rows; ++ty) {
    const int y = ty + top - 1;
    for (int x = 1; x <= cols; ++x) {
      const Cell& want = g.screen.cell(x, y);
      Cell& have = t.shown[ty - 1][x - 1];
      if (want == have) continue;
      move_terminal_cursor(&out, x, ty);
      if (!t.sgr_known || !same_colors(t.sgr, want)) {
        append_sgr(&out, want);
        t.sgr = want;
        t.sgr_known = true;
      }
      append_utf8(want.glyph == 0 ? U' ' : cp437_glyph(want.glyph), &out);
      have = want;
      // After the last column the terminal's cursor waits to wrap: where it
      // stands is then not certain, so the next move is always written.
      t.cursor_x = x == t.columns ? 0 : x + 1;
    }
  }
  move_terminal_cursor(&out, std::min(g.screen.cursor_x(), cols),
                       std::clamp(g.screen.cursor_y() - top + 1, 1, rows));
  if (!out.empty()) write_to_terminal(t.fd, out.data(), out.size());
}

void at_exit() { console_close(); }

// Takes the terminal's input when standard input is the terminal the
// console shows on.
void own_input() {
  Terminal& t = g.term;
  if (!isatty(STDIN_FILENO) || tcgetsid(STDIN_FILENO) != getsid(0)) return;
  if (tcgetattr(t.fd, &t.saved) != 0) return;
  t.owned = t.saved;
  // Keystrokes come one by one and unechoed; Ctrl-C, Ctrl-\ and Ctrl-Z
  // still send their signals.
  t.owned.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON | IEXTEN));
  t.owned.c_cc[VMIN] = 1;
  t.owned.c_cc[VTIME] = 0;
  t.owns_input = true;
  take_terminal();
}

}  // namespace

void console_open() {
  // The handlers and the exit handler first, so that no signal or exit
  // finds the terminal taken and nothing there to restore it; once for the
  // program, whatever `g` is reset to by a later call.
  interrupt_install();
  static const bool exit_hook = std::atexit(at_exit) == 0;
  (void)exit_hook;
  if (g.term.fd >= 0) {
    console_close();
    ::close(g.term.fd);
  }
  g_signal_fd = -1;
  g = Console{};
  const char* term = std::getenv("TERM");
  if (term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0) {
    g.term.fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  if (g.term.fd >= 0) {
    read_size();
    // Until the first clear the terminal's content is not known: assume
    // blank, which the program's first clrscr makes true.
    for (auto& row : g.term.shown) {
      for (Cell& c : row) c = kBlankDefault;
    }
    g_signal_fd = g.term.fd;
    interrupt_set_terminal_hooks(restore_terminal, take_terminal);
    own_input();
  }
}

void console_close() {
  Terminal& t = g.term;
  if (t.fd < 0) return;
  // Closed already, with nothing drawn since: the exit handler's second
  // call has nothing to do.
  if (!g.screen.changed() && !t.sgr_known && !g_modes_taken) return;
  render();
  if (g_modes_taken) set_modes_anyway(t.fd, t.saved);
  write_to_terminal(t.fd, kRestore, sizeof kRestore - 1);
  t.sgr_known = false;
  g.screen.mark_shown();
}

bool console_shown() { return g.term.fd >= 0; }

bool console_owns_input() { return g.term.owns_input; }

void clrscr() {
  // A clear to the terminal's default colours is one escape sequence.
  if (g.screen.clear()) g.term.repaint = true;
}

void textcolor(int color) { g.screen.set_color(color); }

void gotoxy(int x, int y) { g.screen.move_to(x, y); }

void cprintf(const char* format, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, format);
  va_list again;
  va_copy(again, ap);
  const int n = std::vsnprintf(buf, sizeof buf, format, ap);
  if (n >= 0 && static_cast<size_t>(n) < sizeof buf) {
    g.screen.put_text(std::string_view(buf, static_cast<size_t>(n)), false);
  } else if (n > 0) {
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, again);
    g.screen.put_text(std::string_view(text.data(), static_cast<size_t>(n)), false);
  }
  va_end(again);
  va_end(ap);
}

void console_refresh() { render(); }

const Cell& console_cell(int x, int y) { return g.screen.cell(x, y); }
int console_cursor_x() { return g.screen.cursor_x(); }
int console_cursor_y() { return g.screen.cursor_y(); }

void console_stream_text(std::string_view text) {
  g.screen.put_text(text, true);
  render();
}

void console_echo_begin() { g.screen.echo_begin(); }

void console_echo_edit(std::string_view echo, size_t keep) { g.screen.echo_edit(echo, keep); }

void console_start_row() { g.screen.start_row(); }

}  // namespace tweenoid
