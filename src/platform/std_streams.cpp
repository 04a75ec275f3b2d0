#include "platform/std_streams.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/interrupt.h"
#include "platform/os.h"
#include "text/cp437.h"

namespace tweenoid {

namespace {

constexpr size_t kStdinBlock = 4096;
// Keys of the line editor.
constexpr char kBackspace = 0x08;
constexpr char kDelete = 0x7F;
constexpr char kKillLine = 0x15;   // Ctrl-U
constexpr char kEndOfFile = 0x04;  // Ctrl-D
constexpr char kEscape = 0x1B;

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

// Drops the rest of an escape sequence (the keys for arrows, function
// keys and the like send one): the line editor has no use for them.
void skip_escape_sequence() {
  if (s.typed_pos == s.typed.size()) return;  // a lone Escape
  const char c = s.typed[s.typed_pos];
  if (c == '[') {
    ++s.typed_pos;
    while (s.typed_pos < s.typed.size()) {
      const unsigned char b = static_cast<unsigned char>(s.typed[s.typed_pos++]);
      if (b >= 0x40 && b <= 0x7E) return;
    }
  } else if (c == 'O' && s.typed_pos + 1 < s.typed.size()) {
    s.typed_pos += 2;
  }
}

// Removes the last character (a UTF-8 lead byte and its continuation
// bytes) of `line`.
void drop_last_character(std::string* line) {
  while (!line->empty()) {
    const unsigned char b = static_cast<unsigned char>(line->back());
    line->pop_back();
    if ((b & 0xC0) != 0x80) return;
  }
}

// A line being typed: its bytes as the program gets them (UTF-8), and its
// echo, one CP437 cell per character (a tab as a blank, bytes that are not
// UTF-8 as '?'), kept in step key by key. A character's cell depends on
// the bytes from its start only, at most kUtf8Max of them, so an edit at
// the end changes the last few cells: each key costs the same however long
// the line, and so does its echo.
class TypedLine {
 public:
  const std::string& bytes() const { return bytes_; }
  bool empty() const { return bytes_.empty(); }

  void add(char c) {
    const size_t before = bytes_.size();
    bytes_.push_back(c);
    recode(before);
  }
  void drop_last() {
    drop_last_character(&bytes_);
    recode(bytes_.size());
  }
  void clear() {
    bytes_.clear();
    recode(0);
  }

  // Puts the echo on the console and the terminal, redrawing only the
  // cells that changed since it last did.
  void show() {
    console_echo_edit(echo_, unchanged_);
    unchanged_ = echo_.size();
    console_refresh();
  }

 private:
  static constexpr size_t kUtf8Max = 4;  // the longest UTF-8 character

  // Makes the cells again from the first whose character may have changed,
  // the first `same` bytes being as they were.
  void recode(size_t same) {
    size_t cells = lens_.size(), at = covered_;
    while (cells > 0 && at - lens_[cells - 1] + kUtf8Max > same) at -= lens_[--cells];
    lens_.resize(cells);
    echo_.resize(cells);
    unchanged_ = std::min(unchanged_, cells);
    while (at < bytes_.size()) {
      char32_t c;
      const int len = decode_utf8(bytes_, at, &c);
      const size_t n = len == 0 ? 1 : static_cast<size_t>(len);
      const char cell = len == 0 ? '?' : utf8_to_cp437(std::string_view(bytes_).substr(at, n))[0];
      echo_.push_back(cell == '\t' ? ' ' : cell);
      lens_.push_back(static_cast<uint8_t>(n));
      at += n;
    }
    covered_ = at;
  }

  std::string bytes_;
  std::string echo_;
  std::vector<uint8_t> lens_;  // the bytes of each cell's character
  size_t covered_ = 0;         // the bytes the cells were made from
  size_t unchanged_ = 0;       // cells the console shows already
};

// One line typed at the terminal, edited and echoed through the console
// as the line discipline would: printable characters, Backspace or Delete,
// Ctrl-U, Enter; Ctrl-D on an empty line ends the input. Returns false at
// the end of the input. The echo is drawn whenever the keys read so far
// are edited, once per block of a paste.
bool read_typed_line(std::string* into) {
  TypedLine line;
  console_echo_begin();
  for (;;) {
    if (s.typed_pos == s.typed.size()) line.show();
    const int key = next_key();
    if (key < 0) {
      into->append(line.bytes());
      return !line.empty();
    }
    const char c = static_cast<char>(key);
    if (c == '\r' || c == '\n') {
      line.show();
      console_stream_text("\n");
      into->append(line.bytes());
      into->push_back('\n');
      return true;
    }
    if (c == kEndOfFile) {
      if (line.empty()) return false;
      line.show();
      into->append(line.bytes());  // the line so far, as the line discipline gives it
      return true;
    }
    if (c == kBackspace || c == kDelete) {
      line.drop_last();
    } else if (c == kKillLine) {
      line.clear();
    } else if (c == kEscape) {
      skip_escape_sequence();
    } else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
      line.add(c);
    }  // other control keys do nothing here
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

std::string failure_text(std::string_view what) {
  return std::string(kSigmaGlyph) + " " + std::string(what);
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
