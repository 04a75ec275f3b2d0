#include "platform/text_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

}  // namespace

TextReader::TextReader(int fd, std::string name)
    : fd_(fd), buf_(new char[kReadCapacity]), name_(std::move(name)) {
  pos_ = end_ = buf_.get();
}

std::unique_ptr<TextReader> TextReader::open(const char* path) {
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  return std::unique_ptr<TextReader>(new TextReader(fd, path));
}

std::unique_ptr<TextReader> TextReader::from_memory(std::string_view bytes, std::string name,
                                                    size_t chunk) {
  std::unique_ptr<TextReader> r(new TextReader(-1, std::move(name)));
  r->memory_ = bytes;
  r->chunk_ = std::max<size_t>(1, std::min(chunk, kStreamBlock));
  return r;
}

TextReader::~TextReader() {
  if (fd_ >= 0) ::close(fd_);
}

long TextReader::read_source(char* dst, size_t room) {
  if (fd_ < 0) {
    const size_t n = std::min({room, chunk_, memory_.size()});
    std::memcpy(dst, memory_.data(), n);
    memory_.remove_prefix(n);
    return static_cast<long>(n);
  }
  for (;;) {
    const ssize_t n = ::read(fd_, dst, room);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

bool TextReader::fill() {
  if (eof_) return false;
  char* base = buf_.get();
  const size_t keep = static_cast<size_t>(end_ - pos_);
  if (keep > kStreamKeepMax) {
    eof_ = true;  // the scanners never keep this much; refuse rather than overrun
    return false;
  }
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
      return true;
    }
  }
  end_ = end;
  eof_ = true;
  return false;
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

TextWriter::TextWriter(int fd) : fd_(fd), buf_(new char[kStreamBlock]) {}

std::unique_ptr<TextWriter> TextWriter::create(const char* path) {
  int fd;
  do {
    fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  return std::unique_ptr<TextWriter>(new TextWriter(fd));
}

std::unique_ptr<TextWriter> TextWriter::to_memory(std::string* sink) {
  std::unique_ptr<TextWriter> w(new TextWriter(-1));
  w->sink_ = sink;
  return w;
}

TextWriter::~TextWriter() { close(); }

void TextWriter::flush() {
  const char* p = buf_.get();
  size_t left = used_;
  used_ = 0;
  if (errno_ != 0) return;
  if (sink_ != nullptr) {
    sink_->append(p, left);
    return;
  }
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      errno_ = errno;
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void TextWriter::write(const char* text, size_t n) {
  if (2 * n <= kStreamBlock - used_) {
    // Room for the worst case: one pass, a byte at a time. Short texts (a
    // triangle is under 100 bytes) take this way.
    char* out = buf_.get() + used_;
    const char* const end = text + n;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Eight bytes at a time: copy the word, and where it holds a line feed
    // (the lowest zero byte of word ^ "\n\n..." is found exactly) keep only
    // the bytes before it and put CR LF. The copy may run up to eight bytes
    // past what is kept, still inside the room checked above.
    constexpr uint64_t kLineFeeds = 0x0A0A0A0A0A0A0A0Aull;
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    while (end - text >= 8) {
      uint64_t w;
      std::memcpy(&w, text, 8);
      std::memcpy(out, &w, 8);
      const uint64_t x = w ^ kLineFeeds;
      const uint64_t lf = (x - kOnes) & ~x & kHighs;
      if (lf == 0) {
        out += 8;
        text += 8;
        continue;
      }
      const int k = __builtin_ctzll(lf) / 8;
      out += k;
      *out++ = '\r';
      *out++ = '\n';
      text += k + 1;
    }
#endif
    for (; text < end; ++text) {
      if (*text == '\n') *out++ = '\r';
      *out++ = *text;
    }
    used_ = static_cast<size_t>(out - buf_.get());
    return;
  }
  const char* end = text + n;
  while (text < end) {
    // Copy up to the next line feed, then put CR LF for it. A line feed
    // needs two bytes of room, so flush a little early.
    const char* lf = static_cast<const char*>(std::memchr(text, '\n', static_cast<size_t>(end - text)));
    const char* stop = lf != nullptr ? lf : end;
    while (text < stop) {
      if (used_ == kStreamBlock) flush();
      const size_t take = std::min(static_cast<size_t>(stop - text), kStreamBlock - used_);
      std::memcpy(buf_.get() + used_, text, take);
      used_ += take;
      text += take;
    }
    if (lf != nullptr) {
      if (used_ + 2 > kStreamBlock) flush();
      buf_[used_++] = '\r';
      buf_[used_++] = '\n';
      ++text;
    }
  }
}

bool TextWriter::close() {
  if (closed_) return errno_ == 0;
  closed_ = true;
  flush();
  if (fd_ >= 0) {
    if (::close(fd_) != 0 && errno_ == 0) errno_ = errno;
    fd_ = -1;
  }
  return errno_ == 0;
}

bool remove_file(const char* path) { return ::unlink(path) == 0; }

bool file_id(const char* path, FileId* id) {
  struct stat st;
  if (::stat(path, &st) != 0) return false;
  id->device = static_cast<uint64_t>(st.st_dev);
  id->inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

}  // namespace tweenoid
