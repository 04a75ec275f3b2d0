#include "platform/console.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cerrno>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/cp437.h"
#include "platform/interrupt.h"
#include "platform/text_format.h"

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
// After a signal the cursor stands wherever the last refresh left it, often
// after a status row: the shell's prompt goes on a line of its own.
constexpr char kRestoreOnSignal[] = "\x1b[0m\r\n";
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

int row_below(int y) {
  if (y == kScreenRows) {
    scroll_up();
    return y;
  }
  return y + 1;
}

void line_down() { g.y = row_below(g.y); }

// Text that reached past the right edge goes on at column 1 of the next row.
void wrap(int* x, int* y) {
  if (*x > kScreenColumns) {
    *x = 1;
    *y = row_below(*y);
  }
}

void set_cursor(int x, int y) {
  g.x = x;
  g.y = y;
  g.dirty = true;
}

// Puts text at the cursor. Console text takes the current colour; stream
// text keeps the colour of the cells it lands on, and its "\n" also returns
// to column 1, as a terminal's output processing does. The status rows
// come through here twice per triangle: runs of glyphs are copied a row
// at a time, with the cursor in locals (cell stores are byte stores, which
// would otherwise make the compiler reload it after each).
void put_text(const char* p, size_t n, bool stream) {
  int x = g.x, y = g.y;
  const Cell color = g.color;
  const char* const end = p + n;
  while (p < end) {
    const char c = *p;
    if (c == '\r') {
      x = 1;
      ++p;
      continue;
    }
    if (c == '\n') {
      if (stream) x = 1;
      y = row_below(y);
      ++p;
      continue;
    }
    Cell* const row = g.cells[y - 1];
    Cell* out = row + (x - 1);
    const ptrdiff_t room = kScreenColumns - x + 1;
    const char* const stop = end - p < room ? end : p + room;
    if (stream) {
      for (; p < stop && *p != '\r' && *p != '\n'; ++p, ++out) out->glyph = static_cast<unsigned char>(*p);
    } else {
      for (; p < stop && *p != '\r' && *p != '\n'; ++p, ++out) {
        *out = color;
        out->glyph = static_cast<unsigned char>(*p);
      }
    }
    x = static_cast<int>(out - row) + 1;
    wrap(&x, &y);
  }
  set_cursor(x, y);
}

// Console text known to hold no line ends, in the current colour: each
// cell is one 32-bit store of the colour with the glyph in its byte, a loop
// the compiler vectorises.
static_assert(sizeof(Cell) == 4 && offsetof(Cell, glyph) == 0, "a cell is its glyph byte and three of colour");
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr int kGlyphShift = 24;
#else
constexpr int kGlyphShift = 0;
#endif

void put_plain(const char* p, size_t n) {
  Cell blank = g.color;
  blank.glyph = 0;
  uint32_t colour_bits;
  std::memcpy(&colour_bits, &blank, sizeof colour_bits);
  int x = g.x, y = g.y;
  while (n > 0) {
    Cell* const out = &g.cells[y - 1][x - 1];
    const size_t room = static_cast<size_t>(kScreenColumns - x + 1);
    const size_t take = n < room ? n : room;
    size_t i = 0;
#if defined(__SSE2__) && !(defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)
    // Sixteen glyphs at a time, widened to cells and given the colour.
    const __m128i zero = _mm_setzero_si128(), colour = _mm_set1_epi32(static_cast<int>(colour_bits));
    for (; i + 16 <= take; i += 16) {
      const __m128i glyphs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i lo = _mm_unpacklo_epi8(glyphs, zero), hi = _mm_unpackhi_epi8(glyphs, zero);
      __m128i* const cells = reinterpret_cast<__m128i*>(out + i);
      _mm_storeu_si128(cells, _mm_or_si128(_mm_unpacklo_epi16(lo, zero), colour));
      _mm_storeu_si128(cells + 1, _mm_or_si128(_mm_unpackhi_epi16(lo, zero), colour));
      _mm_storeu_si128(cells + 2, _mm_or_si128(_mm_unpacklo_epi16(hi, zero), colour));
      _mm_storeu_si128(cells + 3, _mm_or_si128(_mm_unpackhi_epi16(hi, zero), colour));
    }
#endif
    for (; i < take; ++i) {
      const uint32_t v = colour_bits | (static_cast<uint32_t>(static_cast<unsigned char>(p[i])) << kGlyphShift);
      std::memcpy(out + i, &v, sizeof v);
    }
    p += take;
    n -= take;
    x += static_cast<int>(take);
    wrap(&x, &y);
  }
  set_cursor(x, y);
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
    interrupt_set_terminal(g.term.fd, kRestoreOnSignal);
  }
  interrupt_install();
  if (!g.exit_hook) {
    std::atexit(at_exit);
  }
  g.exit_hook = true;
}

void console_close() {
  // Closed already, with nothing drawn since: the exit handler's second
  // call has nothing to do.
  if (g.term.fd < 0 || (!g.dirty && !g.term.sgr_known)) return;
  render(false);
  write_all(g.term.fd, kRestore, sizeof kRestore - 1);
  g.term.sgr_known = false;
  g.dirty = false;
}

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
  const FormatProgram& program = compiled_format(format);
  va_list ap;
  va_start(ap, format);
  if (program.supported()) {
    va_list again;
    va_copy(again, ap);
    const size_t n = program.format(ap, buf, sizeof buf);
    if (n != static_cast<size_t>(-1)) {
      if (program.may_emit_controls()) {
        put_text(buf, n, false);
      } else {
        put_plain(buf, n);
      }
    } else {
      const std::string text = vformat(format, again);
      put_text(text.data(), text.size(), false);
    }
    va_end(again);
  } else {
    const std::string text = vformat(format, ap);
    put_text(text.data(), text.size(), false);
  }
  va_end(ap);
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
