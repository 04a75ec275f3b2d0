#include "platform/text_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/os.h"
#include "platform/text_stream_test_helper.h"

namespace tweenoid {

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr size_t kReadCapacity = kStreamKeepMax + kStreamBlock;  // kept bytes, then a block

// Removes carriage returns from [p, end) in place; returns the new end.
char* drop_carriage_returns(char* p, char* end) {
  char* out = static_cast<char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
  if (out == nullptr) return end;
  for (char* in = out + 1; in < end; ++in) {
    if (*in != '\r') *out++ = *in;
  }
  return out;
}

uint64_t count_line_feeds(const char* p, const char* end) {
  uint64_t n = 0;
  for (; p < end; ++p) n += *p == '\n';
  return n;
}

// Counts the line feeds among the first `offset` data bytes of raw text
// (carriage returns are not data; a Ctrl-Z ends it). Returns true once
// `offset` data bytes were seen; `*data` and `*lines` carry over from one
// piece of the text to the next.
bool count_raw(const char* p, size_t n, uint64_t offset, uint64_t* data, uint64_t* lines) {
  for (const char* end = p + n; p < end && *data < offset; ++p) {
    if (*p == '\r') continue;
    if (*p == kCtrlZ) return true;
    *lines += *p == '\n';
    ++*data;
  }
  return *data >= offset;
}

}  // namespace

TextReader::TextReader(int fd, std::string name)
    : fd_(fd), buf_(new char[kReadCapacity]), name_(std::move(name)) {
  pos_ = end_ = buf_.get();
}

std::unique_ptr<TextReader> TextReader::open(const char* path, int* error) {
  // Without O_NONBLOCK a FIFO with no writer would wait here for ever.
  const int fd = os::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    *error = errno;
    return nullptr;
  }
  std::unique_ptr<TextReader> r(new TextReader(fd, path));
  int status_error = 0;
  if (!fstat_file(fd, &r->status_, &status_error)) {
    r->record_read_failure(status_error);
    return r;
  }
  // Reads wait for data again (a terminal, say), as a plain open would.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return r;
}

std::unique_ptr<TextReader> reader_from_memory(std::string_view bytes, std::string name,
                                               size_t chunk) {
  std::unique_ptr<TextReader> r(new TextReader(-1, std::move(name)));
  r->memory_ = r->memory_all_ = bytes;
  r->chunk_ = std::max<size_t>(1, std::min(chunk, kStreamBlock));
  r->status_.kind = FileKind::kRegular;
  r->status_.size = static_cast<int64_t>(bytes.size());
  return r;
}

TextReader::~TextReader() {
  if (fd_ >= 0) os::close(fd_);
}

bool TextReader::status_now(FileStatus* status, int* error) const {
  if (fd_ < 0) {
    *status = status_;
    return true;
  }
  return fstat_file(fd_, status, error);
}

long TextReader::read_source(char* dst, size_t room) {
  if (fd_ < 0) {
    const size_t n = std::min({room, chunk_, memory_.size()});
    std::memcpy(dst, memory_.data(), n);
    memory_.remove_prefix(n);
    return static_cast<long>(n);
  }
  return static_cast<long>(os::read(fd_, dst, room));
}

void TextReader::record_read_failure(int error) {
  if (failure_ == Failure::kNone) {
    failure_ = Failure::kRead;
    errno_ = error;
  }
  source_done_ = true;
  eof_ = true;
  pos_ = end_;
}

bool TextReader::fill() {
  if (eof_) return false;
  char* base = buf_.get();
  const size_t keep = static_cast<size_t>(end_ - pos_);
  if (keep > kStreamKeepMax) {
    eof_ = true;  // the scanners never keep this much; refuse rather than overrun
    return false;
  }
  // The consumed bytes leave the buffer: count their lines now, while they
  // are still here.
  lines_before_ += count_line_feeds(base, pos_);
  base_offset_ += static_cast<uint64_t>(pos_ - base);
  std::memmove(base, pos_, keep);
  pos_ = base;
  char* end = base + keep;
  while (!source_done_) {
    const long n = read_source(end, kReadCapacity - keep);
    if (n < 0) {
      failure_ = Failure::kRead;
      errno_ = errno;
      source_done_ = true;
      break;
    }
    if (n == 0) {
      source_done_ = true;
      break;
    }
    char* new_end = end + n;
    if (char* z = static_cast<char*>(std::memchr(end, kCtrlZ, static_cast<size_t>(n)))) {
      new_end = z;  // the data ends here; nothing after it is ever read
      source_done_ = true;
    }
    new_end = drop_carriage_returns(end, new_end);
    if (new_end != end) {
      end_ = new_end;
      if (base_offset_ == 0 && head_size_ < kHeadMax) {
        head_size_ = std::min(kHeadMax, static_cast<size_t>(end_ - base));
        std::memcpy(head_, base, head_size_);
      }
      return true;
    }
  }
  end_ = end;
  eof_ = true;
  return false;
}

uint64_t TextReader::line_at(uint64_t offset) const {
  if (offset >= base_offset_) {
    const char* base = buf_.get();
    const char* p =
        base + std::min<uint64_t>(offset - base_offset_, static_cast<uint64_t>(end_ - base));
    return lines_before_ + count_line_feeds(base, p) + 1;
  }
  // Before the buffer: read the source again from its start.
  uint64_t data = 0, lines = 0;
  if (fd_ < 0) {
    count_raw(memory_all_.data(), memory_all_.size(), offset, &data, &lines);
    return lines + 1;
  }
  std::unique_ptr<char[]> block(new char[kStreamBlock]);
  for (off_t at = 0;;) {
    // Made again when a signal interrupts it, which would otherwise end
    // the count early.
    const ssize_t n = os::pread(fd_, block.get(), kStreamBlock, at);
    if (n <= 0) break;
    if (count_raw(block.get(), static_cast<size_t>(n), offset, &data, &lines)) return lines + 1;
    at += n;
  }
  return data >= offset ? lines + 1 : lines_before_ + 1;
}

void TextReader::set_content_error(uint64_t at_line, std::string what) {
  if (failure_ != Failure::kNone) return;  // the first problem is the one to tell
  failure_ = Failure::kContent;
  failure_line_ = at_line;
  failure_what_ = std::move(what);
  source_done_ = true;
  eof_ = true;
  pos_ = end_;
}

}  // namespace tweenoid
