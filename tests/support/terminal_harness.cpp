#include "support/terminal_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "text/cp437.h"

namespace tweenoid {
namespace {

// Longest single wait in a poll round. Output and writability wake the
// poll at once; this only bounds how late the end of the program, which
// has no descriptor of its own here, is noticed.
constexpr Millis kPollSlice{10};

// How long the rest of the output may take to arrive once the program has
// ended; only reached when something still holds the terminal open.
constexpr Millis kDrainLimit{500};

constexpr size_t kReadBlock = 1 << 16;

void close_fd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// libvterm marks the right half of a wide character with this code point.
constexpr uint32_t kWideRightHalf = 0xFFFFFFFF;

int colour_of(const VTermColor& c) {
  // A default colour is stored as RGB with a flag, not as a palette index.
  if (c.type & VTERM_COLOR_DEFAULT_MASK) return kDefaultColour;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return kRgbColour;
}

// The child's launch for `launch`: the program with its arguments, the
// test's environment with TERM=xterm-256color and without COLUMNS and
// LINES (which would contradict the terminal's size), then the launch's
// own changes.
ChildLaunch child_launch(const ProgramLaunch& launch) {
  using Stream = ChildLaunch::Stream;
  ChildLaunch c;
  c.argv.push_back(launch.path);
  c.argv.insert(c.argv.end(), launch.args.begin(), launch.args.end());
  c.directory = launch.directory;
  c.env_changes = {
      {"TERM", std::string("xterm-256color")}, {"COLUMNS", std::nullopt}, {"LINES", std::nullopt}};
  c.env_changes.insert(c.env_changes.end(), launch.env_changes.begin(), launch.env_changes.end());
  c.terminal = launch.controlling_terminal;
  c.columns = launch.columns;
  c.rows = launch.rows;
  switch (launch.stdin_source) {
    case StdinSource::kTerminal:
      c.in = c.terminal ? Stream::kTerminal : Stream::kPipe;
      break;
    case StdinSource::kFile:
      c.in = Stream::kFile;
      c.in_path = launch.stdin_path;
      break;
    case StdinSource::kPipe:
      c.in = Stream::kPipe;
      break;
  }
  c.out = c.terminal ? Stream::kTerminal : Stream::kPipe;
  if (!launch.stderr_path.empty()) {
    c.err = Stream::kFile;
    c.err_path = launch.stderr_path;
  }
  c.limits = launch.limits;
  c.cpus = launch.cpus;
  return c;
}

}  // namespace

TerminalHarness::TerminalHarness() {
  vt_ = vterm_new(kTerminalRows, kTerminalColumns);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &TerminalHarness::on_vterm_output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

TerminalHarness::~TerminalHarness() {
  if (child_.started() && !child_.waited()) {
    child_.kill_session();
    reap();
  }
  close_fd(&master_);
  close_fd(&modes_fd_);
  close_fd(&out_pipe_);
  close_fd(&stdin_pipe_);
  vterm_free(vt_);
}

void TerminalHarness::on_vterm_output(const char* bytes, size_t len, void* self) {
  static_cast<TerminalHarness*>(self)->to_terminal_.append(bytes, len);
}

bool TerminalHarness::start(const ProgramLaunch& launch) {
  if (child_.started()) {
    error_ = "cannot start " + launch.path + ": the harness has already started a program";
    return false;
  }
  has_terminal_ = launch.controlling_terminal;
  ChildEnds ends;
  std::string error;
  if (!child_.start(child_launch(launch), &ends, &error)) {
    error_ = "cannot start " + error;
    return false;
  }
  master_ = ends.terminal;
  out_pipe_ = ends.out;
  stdin_pipe_ = ends.in;
  if (has_terminal_) {
    // A second hold on the master, for reading the modes even after the
    // program's end (when the drained one is closed).
    modes_fd_ = fcntl(master_, F_DUPFD_CLOEXEC, 3);
    columns_ = launch.columns;
    rows_ = launch.rows;
    vterm_set_size(vt_, rows_, columns_);
  }
  if (master_ >= 0) set_nonblocking(master_);
  if (out_pipe_ >= 0) set_nonblocking(out_pipe_);
  if (stdin_pipe_ >= 0) set_nonblocking(stdin_pipe_);
  return true;
}

void TerminalHarness::read_from(int* fd) {
  char buf[kReadBlock];
  const ssize_t n = read(*fd, buf, sizeof buf);
  if (n > 0) {
    output_.append(buf, static_cast<size_t>(n));
    if (fd == &master_) vterm_input_write(vt_, buf, static_cast<size_t>(n));
    return;
  }
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  // End of the pipe, or EIO from the master once no slave is open: the
  // kernel hands over all buffered output before it reports EIO.
  close_fd(fd);
}

void TerminalHarness::write_pending(int* fd, std::string* pending) {
  if (*fd < 0 || pending->empty()) return;
  const ssize_t n = write_without_sigpipe(*fd, pending->data(), pending->size());
  if (n > 0) {
    pending->erase(0, static_cast<size_t>(n));
  } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
    // Nobody reads any more: a closed pipe is given up, the master is left
    // for its read side to notice the end.
    pending->clear();
    if (fd != &master_) close_fd(fd);
  }
}

void TerminalHarness::notice_exit() {
  if (!child_.started() || child_.waited() || !child_.has_ended()) return;
  // Still not waited for, the session's id can't have been reused: end
  // whatever the program left behind, which could hold the terminal open.
  child_.kill_session();
  reap();
}

void TerminalHarness::reap() {
  const bool timed_out = status_.timed_out;
  status_ = child_.wait();
  status_.timed_out = timed_out;
}

void TerminalHarness::pump(Millis slice) {
  write_pending(&master_, &to_terminal_);
  write_pending(&stdin_pipe_, &to_stdin_);
  pollfd fds[3];
  int* owners[3];
  nfds_t n = 0;
  auto watch = [&](int* fd, short events) {
    if (*fd < 0 || events == 0) return;
    fds[n] = pollfd{*fd, events, 0};
    owners[n++] = fd;
  };
  watch(&master_, static_cast<short>(POLLIN | (to_terminal_.empty() ? 0 : POLLOUT)));
  watch(&out_pipe_, POLLIN);
  watch(&stdin_pipe_, static_cast<short>(to_stdin_.empty() ? 0 : POLLOUT));
  if (poll(fds, n, static_cast<int>(slice.count())) > 0) {
    for (nfds_t i = 0; i < n; ++i) {
      int* fd = owners[i];
      const short ev = fds[i].revents;
      if (fd == &stdin_pipe_) {
        if (ev != 0) write_pending(fd, &to_stdin_);
        continue;
      }
      if (ev & (POLLIN | POLLHUP | POLLERR)) read_from(fd);
      if ((ev & POLLOUT) && fd == &master_) write_pending(fd, &to_terminal_);
    }
  }
  notice_exit();
}

bool TerminalHarness::finished() const {
  return !child_.started() || (child_.waited() && master_ < 0 && out_pipe_ < 0);
}

bool TerminalHarness::flush(const std::string* pending, const int* fd, Millis timeout) {
  wait_until([&] { return pending->empty() || *fd < 0; }, timeout);
  return pending->empty() && *fd >= 0;
}

bool TerminalHarness::send(std::string_view bytes, Millis timeout) {
  if (!has_terminal_ || master_ < 0) return false;
  to_terminal_.append(bytes);
  return flush(&to_terminal_, &master_, timeout);
}

bool TerminalHarness::write_stdin(std::string_view bytes, Millis timeout) {
  if (stdin_pipe_ < 0) return false;
  to_stdin_.append(bytes);
  return flush(&to_stdin_, &stdin_pipe_, timeout);
}

bool TerminalHarness::close_stdin(Millis timeout) {
  if (stdin_pipe_ < 0) return false;
  const bool delivered = flush(&to_stdin_, &stdin_pipe_, timeout);
  to_stdin_.clear();
  close_fd(&stdin_pipe_);
  return delivered;
}

bool TerminalHarness::wait_until(const std::function<bool()>& done, Millis timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (finished()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    pump(std::min(kPollSlice, std::chrono::duration_cast<Millis>(deadline - now)));
  }
}

bool TerminalHarness::wait_for_text(std::string_view text, Millis timeout) {
  return wait_until(
      [&] {
        for (int row = 1; row <= rows_; ++row)
          if (row_text(row).find(text) != std::string::npos) return true;
        return false;
      },
      timeout);
}

bool TerminalHarness::wait_for_output(std::string_view bytes, Millis timeout) {
  return wait_until([&] { return output_.find(bytes) != std::string::npos; }, timeout);
}

ExitStatus TerminalHarness::wait_exit(Millis timeout) {
  if (!child_.started()) return status_;
  if (!wait_until([&] { return child_.waited(); }, timeout)) {
    child_.kill_session();
    reap();
    status_.timed_out = true;
  }
  wait_until([&] { return finished(); }, kDrainLimit);
  return status_;
}

ScreenCell TerminalHarness::cell(int column, int row) const {
  ScreenCell out;
  VTermScreenCell c;
  if (column < 1 || column > columns_ || row < 1 || row > rows_ ||
      !vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c))
    return out;
  if (c.chars[0] == kWideRightHalf) {
    out.width = 0;  // libvterm says 1
  } else {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
      append_utf8(static_cast<char32_t>(c.chars[i]), &out.text);
    out.width = c.width;
  }
  out.fg = colour_of(c.fg);
  out.bg = colour_of(c.bg);
  out.bold = c.attrs.bold;
  out.blink = c.attrs.blink;
  out.underline = c.attrs.underline != VTERM_UNDERLINE_OFF;
  out.reverse = c.attrs.reverse;
  return out;
}

std::string TerminalHarness::row_text(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) {
    const ScreenCell c = cell(column, row);
    text += c.text.empty() ? " " : c.text;
    if (c.width > 1) column += c.width - 1;
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::vector<std::string> TerminalHarness::screen_lines() const {
  std::vector<std::string> lines;
  for (int row = 1; row <= rows_; ++row) lines.push_back(row_text(row));
  return lines;
}

std::string TerminalHarness::screen_dump() const {
  std::string dump;
  for (int row = 1; row <= rows_; ++row) {
    const std::string number = std::to_string(row);
    dump += std::string(3 - number.size(), ' ') + number + "|" + row_text(row) + "\n";
  }
  return dump;
}

bool TerminalHarness::resize(int columns, int rows) {
  if (master_ < 0) return false;
  columns_ = columns;
  rows_ = rows;
  vterm_set_size(vt_, rows_, columns_);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  return ioctl(master_, TIOCSWINSZ, &size) == 0;  // the kernel sends SIGWINCH
}

bool TerminalHarness::terminal_modes(termios* modes) const {
  return modes_fd_ >= 0 && tcgetattr(modes_fd_, modes) == 0;
}

ScreenPos TerminalHarness::cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return ScreenPos{pos.col + 1, pos.row + 1};
}

}  // namespace tweenoid
