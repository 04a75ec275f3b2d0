#include "platform/console.h"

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
constexpr int kBlinkBit = 128;  // the text screen's blink bit, above the colours
// The palette's own order is the ANSI order with red and blue swapped.
constexpr int kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

const Cell kBlankDefault = {' ', kDefaultColor, kDefaultColor, false};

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
  Cell cells[kScreenRows][kScreenColumns];
  int x = 1, y = 1;
  Cell color = kBlankDefault;  // the current colour (glyph unused)
  bool dirty = false;
  long scrolls = 0;            // how often the screen scrolled
  int echo_x = 1, echo_y = 1;  // where the echo of a typed line starts
  long echo_scrolls = 0;
  size_t echo_cells = 0;  // how many cells it covers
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

void scroll_up() {
  std::memmove(&g.cells[0][0], &g.cells[1][0], sizeof(Cell) * kScreenColumns * (kScreenRows - 1));
  Cell blank = g.color;
  blank.glyph = ' ';
  for (Cell& c : g.cells[kScreenRows - 1]) c = blank;
  ++g.scrolls;
}

int row_below(int y) {
  if (y == kScreenRows) {
    scroll_up();
    return y;
  }
  return y + 1;
}

void line_down() { g.y = row_below(g.y); }

// Moves the screen down `n` rows, blanking the rows that come in at the
// top, as the reverse of `n` scrolls.
void scroll_down(long n) {
  const int k = static_cast<int>(std::min<long>(n, kScreenRows));
  std::memmove(&g.cells[k][0], &g.cells[0][0], sizeof(Cell) * kScreenColumns * (kScreenRows - k));
  Cell blank = g.color;
  blank.glyph = ' ';
  for (int y = 0; y < k; ++y) {
    for (Cell& c : g.cells[y]) c = blank;
  }
  g.scrolls -= n;
  g.dirty = true;
}

// Puts text at the cursor. Console text takes the current colour; stream
// text keeps the colour of the cells it lands on, and its "\n" also returns
// to column 1, as a terminal's output processing does. Text past the right
// edge goes on at column 1 of the next row.
void put_text(const char* p, size_t n, bool stream) {
  int x = g.x, y = g.y;
  for (const char* const end = p + n; p < end; ++p) {
    const char c = *p;
    if (c == '\r') {
      x = 1;
    } else if (c == '\n') {
      if (stream) x = 1;
      y = row_below(y);
    } else {
      Cell& cell = g.cells[y - 1][x - 1];
      if (!stream) cell = g.color;
      cell.glyph = static_cast<unsigned char>(c);
      if (++x > kScreenColumns) {
        x = 1;
        y = row_below(y);
      }
    }
  }
  g.x = x;
  g.y = y;
  g.dirty = true;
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

bool row_blank(int y) {
  for (const Cell& c : g.cells[y - 1]) {
    if (c.glyph != ' ' && c.glyph != 0) return false;
  }
  return true;
}

// The model row shown on the terminal's first row: 1 when the terminal has
// the model's rows, else the one that brings the last row in use (the
// cursor's or the last with text) onto its last row.
int view_top() {
  const Terminal& t = g.term;
  if (t.rows >= kScreenRows) return 1;
  int bottom = g.y;
  for (int y = kScreenRows; y > bottom; --y) {
    if (!row_blank(y)) {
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
  g.dirty = false;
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
      const Cell& want = g.cells[y - 1][x - 1];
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
  move_terminal_cursor(&out, std::min(g.x, cols), std::clamp(g.y - top + 1, 1, rows));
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
  for (auto& row : g.cells) {
    for (Cell& c : row) c = kBlankDefault;
  }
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
  if (!g.dirty && !t.sgr_known && !g_modes_taken) return;
  render();
  if (g_modes_taken) set_modes_anyway(t.fd, t.saved);
  write_to_terminal(t.fd, kRestore, sizeof kRestore - 1);
  t.sgr_known = false;
  g.dirty = false;
}

bool console_shown() { return g.term.fd >= 0; }

bool console_owns_input() { return g.term.owns_input; }

void clrscr() {
  Cell blank = g.color;
  blank.glyph = ' ';
  for (auto& row : g.cells) {
    for (Cell& c : row) c = blank;
  }
  g.x = g.y = 1;
  // A clear to the terminal's default colours is one escape sequence.
  if (blank == kBlankDefault) g.term.repaint = true;
  g.dirty = true;
}

void textcolor(int color) {
  g.color.fg = static_cast<uint8_t>(color & 15);
  g.color.blink = (color & kBlinkBit) != 0;
}

void gotoxy(int x, int y) {
  if (x < 1 || x > kScreenColumns || y < 1 || y > kScreenRows) return;
  g.x = x;
  g.y = y;
  g.dirty = true;
}

void cprintf(const char* format, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, format);
  va_list again;
  va_copy(again, ap);
  const int n = std::vsnprintf(buf, sizeof buf, format, ap);
  if (n >= 0 && static_cast<size_t>(n) < sizeof buf) {
    put_text(buf, static_cast<size_t>(n), false);
  } else if (n > 0) {
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, again);
    put_text(text.data(), static_cast<size_t>(n), false);
  }
  va_end(again);
  va_end(ap);
}

void console_refresh() { render(); }

const Cell& console_cell(int x, int y) { return g.cells[y - 1][x - 1]; }
int console_cursor_x() { return g.x; }
int console_cursor_y() { return g.y; }

void console_stream_text(std::string_view text) {
  put_text(text.data(), text.size(), true);
  render();
}

void console_echo_begin() {
  g.echo_x = g.x;
  g.echo_y = g.y;
  g.echo_scrolls = g.scrolls;
  g.echo_cells = 0;
}

void console_echo_edit(std::string_view echo, size_t keep) {
  keep = std::min({keep, g.echo_cells, echo.size()});
  // Where the echo began, after the scrolling since: 0-based, rows above
  // the screen negative. Cell i of the echo lies at column (x0 + i) mod
  // the width, on row y0 + (x0 + i) / the width.
  const size_t x0 = static_cast<size_t>(g.echo_x - 1);
  long y0 = g.echo_y - 1 - (g.scrolls - g.echo_scrolls);
  const auto row_of = [&](size_t i) { return y0 + static_cast<long>((x0 + i) / kScreenColumns); };
  const auto column_of = [&](size_t i) { return static_cast<int>((x0 + i) % kScreenColumns); };
  long y = row_of(keep);
  if (y < 0) {
    // What is kept ends above the screen: the screen goes back to show it
    // as it stood when that much was typed, its end on the last row (or
    // its start on the first, when it is shorter than the screen). What
    // scrolled off before the echo began is not known any more.
    const long back = std::min(kScreenRows - 1 - y, -y0);
    scroll_down(back);
    y0 += back;
    y += back;
    for (long ry = 0; ry < std::min<long>(back, kScreenRows); ++ry) {
      for (int rx = 0; rx < kScreenColumns; ++rx) {
        const long i = (ry - y0) * kScreenColumns + rx - static_cast<long>(x0);
        if (i >= 0 && static_cast<size_t>(i) < keep) g.cells[ry][rx].glyph = echo[i];
      }
    }
  }
  // Blank what was shown of the echo from `keep` on, as far as the screen
  // goes.
  for (size_t i = keep; i < g.echo_cells && row_of(i) < kScreenRows; ++i)
    g.cells[row_of(i)][column_of(i)].glyph = ' ';
  g.x = column_of(keep) + 1;
  g.y = static_cast<int>(y) + 1;
  put_text(echo.data() + keep, echo.size() - keep, true);
  g.echo_cells = echo.size();
}

void console_start_row() {
  if (g.x == 1 && row_blank(g.y)) return;
  // Down to the first row without text, so that nothing of an older line
  // (a status row, say) is left beside the new one.
  g.x = 1;
  do {
    line_down();
  } while (g.y < kScreenRows && !row_blank(g.y));
  if (!row_blank(g.y)) line_down();
  g.dirty = true;
}

}  // namespace tweenoid
