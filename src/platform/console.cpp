#include "platform/console.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/cp437.h"
#include "platform/interrupt.h"

namespace tweenoid {

namespace {

// How often the terminal follows the model while the frames run, and how
// many model updates pass between two looks at the clock (reading it costs
// about as much as an update).
constexpr long kRefreshNanos = 40 * 1000 * 1000;
constexpr unsigned kUpdatesPerClockCheck = 64;
// Restores the terminal's colours, for the end of the program and for the
// signal handler.
constexpr char kRestore[] = "\x1b[0m";
constexpr int kBlinkBit = 128;  // the text screen's blink bit, above the colours

const Cell kBlankDefault = {' ', kDefaultColor, kDefaultColor, false};

// The terminal, when the console shows on one.
struct Terminal {
  int fd = -1;
  int columns = kScreenColumns;
  int rows = kScreenRows;
  Cell shown[kScreenRows][kScreenColumns];  // what it displays now
  int cursor_x = 0, cursor_y = 0;           // its cursor; 0 when not known
  Cell sgr = kBlankDefault;                 // its current colours (glyph unused)
  bool sgr_known = false;
  bool clear_pending = false;
};

struct Console {
  Cell cells[kScreenRows][kScreenColumns];
  int x = 1, y = 1;
  Cell color = kBlankDefault;  // the current colour (glyph unused)
  bool dirty = false;
  unsigned updates = 0;
  long long last_refresh = 0;
  Terminal term;
  bool exit_hook = false;
};

Console g;

long long monotonic_nanos() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;  // a terminal that went away: the run and its files go on
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void scroll_up() {
  std::memmove(&g.cells[0][0], &g.cells[1][0], sizeof(Cell) * kScreenColumns * (kScreenRows - 1));
  Cell blank = g.color;
  blank.glyph = ' ';
  for (Cell& c : g.cells[kScreenRows - 1]) c = blank;
}

void line_down() {
  if (g.y == kScreenRows) {
    scroll_up();
  } else {
    ++g.y;
  }
}

// Puts text at the cursor. Console text takes the current colour; stream
// text keeps the colour of the cells it lands on, and its "\n" also returns
// to column 1, as a terminal's output processing does.
void put_text(const char* p, size_t n, bool stream) {
  for (const char* end = p + n; p < end; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\r') {
      g.x = 1;
    } else if (c == '\n') {
      if (stream) g.x = 1;
      line_down();
    } else {
      Cell& cell = g.cells[g.y - 1][g.x - 1];
      if (stream) {
        cell.glyph = c;
      } else {
        cell = g.color;
        cell.glyph = c;
      }
      if (++g.x > kScreenColumns) {
        g.x = 1;
        line_down();
      }
    }
  }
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
    // The palette's own order is the ANSI order with red and blue swapped.
    static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    *out += ';';
    append_number(out, (c.fg < 8 ? 30 : 90) + kAnsi[c.fg & 7]);
  }
  if (c.bg != kDefaultColor) {
    static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    *out += ';';
    append_number(out, 40 + kAnsi[c.bg & 7]);
  }
  if (c.blink) *out += ";5";
  *out += 'm';
}

bool same_colors(const Cell& a, const Cell& b) { return a.fg == b.fg && a.bg == b.bg && a.blink == b.blink; }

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

// Writes the cells that differ from what the terminal shows, then puts its
// cursor at the model's, all in one write. With `stream_colors`, the
// terminal's colours are also set to those of the cell under the cursor,
// where text from the standard streams is about to land.
void render(bool stream_colors) {
  Terminal& t = g.term;
  if (t.fd < 0) return;
  std::string out;
  out.reserve(256);
  if (t.clear_pending) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    for (auto& row : t.shown) {
      for (Cell& c : row) c = kBlankDefault;
    }
    t.sgr = kBlankDefault;
    t.sgr_known = true;
    t.cursor_x = t.cursor_y = 1;
    t.clear_pending = false;
  }
  const int rows = t.rows < kScreenRows ? t.rows : kScreenRows;
  const int cols = t.columns < kScreenColumns ? t.columns : kScreenColumns;
  for (int y = 1; y <= rows; ++y) {
    for (int x = 1; x <= cols; ++x) {
      const Cell& want = g.cells[y - 1][x - 1];
      Cell& have = t.shown[y - 1][x - 1];
      if (want == have) continue;
      move_terminal_cursor(&out, x, y);
      if (!t.sgr_known || !same_colors(t.sgr, want)) {
        append_sgr(&out, want);
        t.sgr = want;
        t.sgr_known = true;
      }
      append_utf8(want.glyph == 0 ? U' ' : cp437_glyph(want.glyph), &out);
      have = want;
      // After the last column the terminal's cursor waits to wrap: where it
      // stands is then not certain, so the next move is always written.
      if (x == t.columns) {
        t.cursor_x = 0;
      } else {
        t.cursor_x = x + 1;
      }
    }
  }
  const int cx = g.x <= cols ? g.x : cols;
  const int cy = g.y <= rows ? g.y : rows;
  move_terminal_cursor(&out, cx, cy);
  if (stream_colors) {
    const Cell& under = g.cells[g.y - 1][g.x - 1];
    if (!t.sgr_known || !same_colors(t.sgr, under)) {
      append_sgr(&out, under);
      t.sgr = under;
      t.sgr_known = true;
    }
  }
  if (!out.empty()) write_all(t.fd, out.data(), out.size());
}

void refresh_now(bool stream_colors) {
  render(stream_colors);
  g.dirty = false;
  g.last_refresh = monotonic_nanos();
}

// Called after each model update while the frames run.
inline void maybe_refresh() {
  if (g.term.fd < 0 || (++g.updates % kUpdatesPerClockCheck) != 0) return;
  if (monotonic_nanos() - g.last_refresh >= kRefreshNanos) refresh_now(false);
}

void at_exit() { console_close(); }

// --- formatting -----------------------------------------------------------

// printf's integer, character and string conversions, without the C
// library's locale machinery, for the status rows rewritten twice per
// triangle. Returns false (having written nothing useful) for anything it
// does not handle, which then goes to vsnprintf.
class Formatter {
 public:
  Formatter(char* buf, size_t cap) : buf_(buf), cap_(cap) {}
  size_t size() const { return n_; }
  bool overflowed() const { return n_ > cap_; }

  bool run(const char* f, va_list ap) {
    while (*f != '\0') {
      if (*f != '%') {
        put(*f++);
        continue;
      }
      ++f;
      bool left = false, zero = false, plus = false, space = false;
      for (;; ++f) {
        if (*f == '-') left = true;
        else if (*f == '0') zero = true;
        else if (*f == '+') plus = true;
        else if (*f == ' ') space = true;
        else if (*f == '#') return false;
        else break;
      }
      int width = 0;
      if (*f == '*') {
        width = va_arg(ap, int);
        if (width < 0) {
          left = true;
          width = -width;
        }
        ++f;
      } else {
        while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
      }
      int prec = -1;
      if (*f == '.') {
        ++f;
        prec = 0;
        if (*f == '*') {
          prec = va_arg(ap, int);
          ++f;
        } else {
          while (*f >= '0' && *f <= '9') prec = prec * 10 + (*f++ - '0');
        }
      }
      int longs = 0;
      while (*f == 'l') {
        ++longs;
        ++f;
      }
      if (*f == 'h' || *f == 'z' || *f == 'j' || *f == 't' || *f == 'L' || *f == 'q') return false;
      const char conv = *f++;
      switch (conv) {
        case 'd':
        case 'i': {
          const long long v = longs >= 2 ? va_arg(ap, long long) : longs == 1 ? va_arg(ap, long) : va_arg(ap, int);
          const unsigned long long mag = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
          number(mag, v < 0 ? '-' : plus ? '+' : space ? ' ' : 0, width, prec, left, zero);
          break;
        }
        case 'u': {
          const unsigned long long v = longs >= 2 ? va_arg(ap, unsigned long long)
                                       : longs == 1 ? va_arg(ap, unsigned long)
                                                    : va_arg(ap, unsigned);
          number(v, 0, width, prec, left, zero);
          break;
        }
        case 'c':
          pad(width - 1, left, false, [&] { put(static_cast<char>(va_arg(ap, int))); });
          break;
        case 's': {
          const char* s = va_arg(ap, const char*);
          if (s == nullptr) s = "(null)";
          size_t len = std::strlen(s);
          if (prec >= 0 && static_cast<size_t>(prec) < len) len = static_cast<size_t>(prec);
          pad(width - static_cast<int>(len), left, false, [&] {
            for (size_t i = 0; i < len; ++i) put(s[i]);
          });
          break;
        }
        case '%':
          put('%');
          break;
        default:
          return false;
      }
    }
    return true;
  }

 private:
  void put(char c) {
    if (n_ < cap_) buf_[n_] = c;
    ++n_;
  }
  template <class Body>
  void pad(int count, bool left, bool zero, Body body) {
    if (!left) {
      for (int i = 0; i < count; ++i) put(zero ? '0' : ' ');
    }
    body();
    if (left) {
      for (int i = 0; i < count; ++i) put(' ');
    }
  }
  void number(unsigned long long v, char sign, int width, int prec, bool left, bool zero) {
    char digits[24];
    int nd = 0;
    while (v != 0) {
      digits[nd++] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    const int min_digits = prec >= 0 ? prec : 1;
    const int shown = nd > min_digits ? nd : min_digits;
    const int body = shown + (sign != 0 ? 1 : 0);
    const bool zero_pad = zero && !left && prec < 0;
    if (!left && !zero_pad) {
      for (int i = body; i < width; ++i) put(' ');
    }
    if (sign != 0) put(sign);
    if (zero_pad) {
      for (int i = body; i < width; ++i) put('0');
    }
    for (int i = nd; i < shown; ++i) put('0');
    while (nd > 0) put(digits[--nd]);
    if (left) {
      for (int i = body; i < width; ++i) put(' ');
    }
  }

  char* buf_;
  size_t cap_;
  size_t n_ = 0;
};

}  // namespace

void console_open() {
  if (g.term.fd >= 0) ::close(g.term.fd);
  g = Console{};
  for (auto& row : g.cells) {
    for (Cell& c : row) c = kBlankDefault;
  }
  const char* term = std::getenv("TERM");
  if (term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0) {
    g.term.fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  }
  if (g.term.fd >= 0) {
    struct winsize ws;
    if (ioctl(g.term.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      g.term.columns = ws.ws_col;
      g.term.rows = ws.ws_row;
    }
    // Until the first clear the terminal's content is not known: assume
    // blank, which the program's first clrscr makes true.
    for (auto& row : g.term.shown) {
      for (Cell& c : row) c = kBlankDefault;
    }
    interrupt_set_terminal(g.term.fd, kRestore);
  }
  interrupt_install();
  if (!g.exit_hook) {
    std::atexit(at_exit);
  }
  g.exit_hook = true;
}

void console_close() {
  if (g.term.fd < 0) return;
  render(false);
  write_all(g.term.fd, kRestore, sizeof kRestore - 1);
  g.term.sgr_known = false;
}

bool console_shown() { return g.term.fd >= 0; }

void clrscr() {
  Cell blank = g.color;
  blank.glyph = ' ';
  for (auto& row : g.cells) {
    for (Cell& c : row) c = blank;
  }
  g.x = g.y = 1;
  // A clear to the terminal's default colours is one escape sequence.
  if (blank == kBlankDefault) g.term.clear_pending = true;
  g.dirty = true;
  maybe_refresh();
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

namespace {

std::string vformat(const char* format, va_list ap) {
  va_list measure;
  va_copy(measure, ap);
  const int n = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (n <= 0) return std::string();
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), format, ap);
  text.resize(static_cast<size_t>(n));
  return text;
}

}  // namespace

void cprintf(const char* format, ...) {
  char buf[512];
  va_list ap, again;
  va_start(ap, format);
  va_copy(again, ap);
  Formatter fmt(buf, sizeof buf);
  const bool done = fmt.run(format, ap) && !fmt.overflowed();
  va_end(ap);
  if (done) {
    put_text(buf, fmt.size(), false);
  } else {
    const std::string text = vformat(format, again);
    put_text(text.data(), text.size(), false);
  }
  va_end(again);
  maybe_refresh();
}

void console_refresh() { refresh_now(true); }

const Cell& console_cell(int x, int y) { return g.cells[y - 1][x - 1]; }
int console_cursor_x() { return g.x; }
int console_cursor_y() { return g.y; }

void console_track_stream_text(std::string_view text) {
  put_text(text.data(), text.size(), true);
  // The terminal shows this text already: the model and what it shows
  // agree again, cursor included.
  Terminal& t = g.term;
  std::memcpy(t.shown, g.cells, sizeof t.shown);
  t.cursor_x = g.x;
  t.cursor_y = g.y;
  g.dirty = false;
}

namespace {

bool row_blank(int y) {
  for (const Cell& c : g.cells[y - 1]) {
    if (c.glyph != ' ' && c.glyph != 0) return false;
  }
  return true;
}

}  // namespace

void console_track_echo(std::string_view text) {
  put_text(text.data(), text.size(), true);
  // Where the terminal echoed the line, and so where its cursor stands now,
  // is not certain (a line typed ahead was echoed before its prompt
  // appeared): the next refresh writes these cells and moves the cursor
  // explicitly, so that the terminal agrees with the model again.
  g.term.cursor_x = 0;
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
