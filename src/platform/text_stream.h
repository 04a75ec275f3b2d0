// Text-mode file streams, as the triangle files are read. (The frames are
// written in the frame layout, whose line ends are CR LF already: the frame
// loop writes their bytes as they are.)
//
// Reading drops every carriage return byte and ends the data at a Ctrl-Z
// byte (0x1A); the end-of-file indicator is clear after opening and set by
// the first attempt to read past the end of the data, as with stdio, after
// which every further read meets the end at once.
//
// Reading is buffered in blocks: there is no system call per number or per
// line. Read errors are recorded on the stream for the caller to report;
// nothing here prints. Tests make readers over bytes in memory too
// (text_stream_test_helper.h).
#ifndef TWEENOID_PLATFORM_TEXT_STREAM_H_
#define TWEENOID_PLATFORM_TEXT_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_status.h"

namespace tweenoid {

// Size of a read block: large enough that system calls cost nothing next
// to the numbers, small enough that the readers of many workers stay
// small.
constexpr size_t kStreamBlock = size_t{1} << 13;
// Most unconsumed bytes a reader keeps across a refill (a number being
// read, and the text a message quotes).
constexpr size_t kStreamKeepMax = size_t{1} << 13;

class TextReader {
 public:
  enum class Failure { kNone, kRead, kContent };

  // Opens the file at `path` for reading as text, never waiting (a FIFO
  // with no writer opens at once). Returns null when it can't be opened,
  // with the reason in *error. A directory opens, and fails on its first
  // read; when the file's status can't be read, the stream records a read
  // failure and reads as ended.
  static std::unique_ptr<TextReader> open(const char* path, int* error);

  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // The unconsumed bytes, already free of carriage returns and cut at a
  // Ctrl-Z: [cur(), limit()). Scanners read them in place and advance with
  // consume_to().
  const char* cur() const { return pos_; }
  const char* limit() const { return end_; }
  void consume_to(const char* p) { pos_ = p; }

  // Brings more data into the buffer after the unconsumed bytes, which move
  // to its front (pointers into the buffer are invalid afterwards; offsets
  // from cur() stay valid). Returns true when new bytes came. At the end of
  // the data, after a read error or once the indicator is set, returns false
  // and sets the end-of-file indicator. At most kStreamKeepMax unconsumed
  // bytes can be kept.
  bool fill();

  // The end-of-file indicator.
  bool eof() const { return eof_; }

  // Where a byte of the buffer stands in the data (carriage returns not
  // counted), and the line of such a place, counted from 1. Lines are
  // counted only when asked, for messages: from the buffer when the place
  // is still in it, else by reading the file again from its start (a
  // source that can't be read again gives the first line of the buffer).
  uint64_t offset_of(const char* p) const {
    return base_offset_ + static_cast<uint64_t>(p - buf_.get());
  }
  uint64_t line_at(uint64_t offset) const;
  uint64_t current_line() const { return line_at(offset_of(pos_)); }

  // Records bad content found at `line`: `what` says what is wrong and
  // quotes the text. The stream then reads as ended.
  void set_content_error(uint64_t line, std::string what);

  Failure failure() const { return failure_; }
  int error_number() const { return errno_; }  // for Failure::kRead
  uint64_t failure_line() const { return failure_line_; }
  const std::string& failure_what() const { return failure_what_; }

  // The file name the stream was opened with.
  const std::string& name() const { return name_; }
  // The first bytes of the data (up to kHeadMax), for telling what kind of
  // file it is in a message.
  static constexpr size_t kHeadMax = 64;
  std::string_view head() const { return std::string_view(head_, head_size_); }
  // The file's status as it was when it was opened (for a memory stream, a
  // regular file of its size).
  const FileStatus& status() const { return status_; }
  // The file's status now. Returns false, with the reason in *error, when
  // it can't be read.
  bool status_now(FileStatus* status, int* error) const;

 private:
  friend std::unique_ptr<TextReader> reader_from_memory(std::string_view bytes, std::string name,
                                                        size_t chunk);
  TextReader(int fd, std::string name);
  long read_source(char* dst, size_t room);
  void record_read_failure(int error);

  int fd_ = -1;
  std::string_view memory_;  // what is left of the source when fd_ < 0
  std::string_view memory_all_;
  size_t chunk_ = kStreamBlock;
  std::unique_ptr<char[]> buf_;
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  uint64_t base_offset_ = 0;   // data bytes before buf_
  uint64_t lines_before_ = 0;  // line feeds among them
  bool source_done_ = false;   // end of file, Ctrl-Z or error: read nothing more
  bool eof_ = false;
  Failure failure_ = Failure::kNone;
  int errno_ = 0;
  uint64_t failure_line_ = 0;
  std::string failure_what_;
  std::string name_;
  FileStatus status_;
  char head_[kHeadMax];
  size_t head_size_ = 0;
};

}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_TEXT_STREAM_H_
