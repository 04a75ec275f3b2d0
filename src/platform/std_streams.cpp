#include "platform/std_streams.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/console.h"
#include "platform/cp437.h"

namespace tweenoid {

namespace {

constexpr size_t kStdinBlock = 4096;

// Whether fd is this process's controlling terminal, where the console
// shows: then what is written there lands on the console's cells.
bool on_console(int fd) { return isatty(fd) && tcgetsid(fd) == getsid(0); }

struct Streams {
  bool probed = false;
  bool out_tty = false, out_console = false, err_console = false;
  std::string out_pending;
  char in_buf[kStdinBlock];
  size_t in_pos = 0, in_end = 0;
  bool in_done = false;
};

Streams s;

void write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void at_exit() { flush_stdout(); }

void probe() {
  if (s.probed) return;
  s.probed = true;
  s.out_tty = isatty(STDOUT_FILENO);
  s.out_console = on_console(STDOUT_FILENO);
  s.err_console = on_console(STDERR_FILENO);
  std::atexit(at_exit);
}

}  // namespace

void write_stdout(std::string_view cp437) {
  probe();
  const std::string utf8 = cp437_to_utf8(cp437);
  if (!s.out_tty) {
    s.out_pending += utf8;
    return;
  }
  console_refresh();
  write_all(STDOUT_FILENO, utf8.data(), utf8.size());
  if (s.out_console) console_track_stream_text(cp437);
}

void flush_stdout() {
  if (s.out_pending.empty()) return;
  write_all(STDOUT_FILENO, s.out_pending.data(), s.out_pending.size());
  s.out_pending.clear();
}

int peek_stdin() {
  probe();
  if (s.in_pos < s.in_end) return static_cast<unsigned char>(s.in_buf[s.in_pos]);
  if (s.in_done) return -1;
  flush_stdout();
  console_refresh();
  ssize_t n;
  do {
    n = ::read(STDIN_FILENO, s.in_buf, sizeof s.in_buf);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    s.in_done = true;
    return -1;
  }
  s.in_pos = 0;
  s.in_end = static_cast<size_t>(n);
  // A terminal in line mode has echoed the line as it was typed, its Enter
  // as a line end: follow that on the model.
  struct termios tio;
  if (on_console(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &tio) == 0 && (tio.c_lflag & ECHO) != 0) {
    console_track_echo(utf8_to_cp437(std::string_view(s.in_buf, s.in_end)));
  }
  return static_cast<unsigned char>(s.in_buf[0]);
}

void take_stdin() {
  if (s.in_pos < s.in_end) ++s.in_pos;
}

void report_failure(std::string_view cp437) {
  probe();
  flush_stdout();
  console_start_row();
  console_refresh();
  std::string line = cp437_to_utf8(cp437);
  line += '\n';
  write_all(STDERR_FILENO, line.data(), line.size());
  if (s.err_console) {
    std::string tracked(cp437);
    tracked += '\n';
    console_track_stream_text(tracked);
  }
}

}  // namespace tweenoid
