#include "platform/block_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/os.h"
#include "text/ascii.h"

namespace tweenoid {

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr size_t kLineBlock = size_t{1} << 16;

// Removes carriage returns from [p, end) in place; returns the new end.
char* without_carriage_returns(char* p, char* end) {
  char* out = static_cast<char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
  if (out == nullptr) return end;
  for (char* in = out + 1; in < end; ++in) {
    if (*in != '\r') *out++ = *in;
  }
  return out;
}

}  // namespace

BlockReader::BlockReader(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

BlockReader::~BlockReader() {
  if (fd_ >= 0) os::close(fd_);
}

std::unique_ptr<BlockReader> BlockReader::open(const char* path, int* error) {
  // Without O_NONBLOCK a FIFO with no writer would wait here for ever.
  const int fd = os::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  std::unique_ptr<BlockReader> r(new BlockReader(fd, path));
  int status_error = 0;
  if (!fstat_file(fd, &r->status_, &status_error)) {
    r->read_error_ = status_error;
    r->done_ = true;
    return r;
  }
  // Reads wait for data again (a terminal, say), as a plain open would.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return r;
}

bool BlockReader::status_now(FileStatus* status, int* error) const {
  return fstat_file(fd_, status, error);
}

BlockReader::After BlockReader::next(char* dst, size_t capacity, size_t padding, size_t carry_max,
                                     size_t* size, uint64_t* offset) {
  size_t n = carry_size_;
  if (n > 0) std::memcpy(dst, carry_.get(), n);
  carry_size_ = 0;
  while (!done_ && n < capacity) {
    const ssize_t got = os::read(fd_, dst + n, capacity - n);
    if (got <= 0) {
      if (got < 0) read_error_ = errno;
      done_ = true;
      break;
    }
    char* const begin = dst + n;
    char* end = begin + got;
    if (char* z = static_cast<char*>(std::memchr(begin, kCtrlZ, static_cast<size_t>(got)))) {
      end = z;  // the data ends here; nothing after it is ever read
      done_ = true;
    }
    end = without_carriage_returns(begin, end);
    const size_t head_more =
        std::min(TextReader::kHeadMax - head_size_, static_cast<size_t>(end - begin));
    std::memcpy(head_ + head_size_, begin, head_more);
    head_size_ += head_more;
    n = static_cast<size_t>(end - dst);
  }
  After after = After::kEnd;
  size_t block = n;
  if (!done_) {
    // The block ends after its last whitespace; the run after it goes on
    // in the next block, or is left to the caller when it is too long.
    size_t cut = n;
    while (cut > 0 && !is_space(static_cast<unsigned char>(dst[cut - 1]))) --cut;
    block = cut;
    const size_t tail = n - cut;
    if (tail > carry_max) {
      after = After::kLongRun;
      done_ = true;
    } else {
      after = After::kMore;
      if (carry_room_ < tail) {
        carry_room_ = std::max(tail, carry_max);
        carry_.reset(new char[carry_room_]);
      }
      std::memcpy(carry_.get(), dst + cut, tail);
      carry_size_ = tail;
    }
  }
  std::memset(dst + block, ' ', padding);
  *size = block;
  *offset = offset_;
  offset_ += block;
  return after;
}

uint64_t BlockReader::line_at(uint64_t offset) const {
  std::unique_ptr<char[]> buf(new char[kLineBlock]);
  uint64_t data = 0, lines = 0;
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd_, buf.get(), kLineBlock, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buf[i];
      if (c == '\r') continue;
      if (c == kCtrlZ || data == offset) return lines + 1;
      lines += c == '\n';
      ++data;
    }
    at += n;
  }
  return lines + 1;
}

}  // namespace tweenoid
