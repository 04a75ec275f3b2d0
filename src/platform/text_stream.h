// Text-mode file streams, as the triangle files are read and written.
//
// Reading drops every carriage return byte and ends the data at a Ctrl-Z
// byte (0x1A); the end-of-file indicator is clear after opening and set by
// the first attempt to read past the end of the data, as with stdio, after
// which every further read meets the end at once. Writing turns every line
// feed into carriage return and line feed and adds nothing at the end.
//
// Both directions are buffered in large blocks: there is no system call per
// number or per line. Read, write and close errors are recorded on the
// stream for the caller to report; nothing here prints. A stream can also
// be made over bytes in memory, so that tests feed text directly.
#ifndef TWEENOID_PLATFORM_TEXT_STREAM_H_
#define TWEENOID_PLATFORM_TEXT_STREAM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tweenoid {

// Size of a read or write block: large enough that system calls cost
// nothing next to the numbers, small enough that a small object or frame
// fills it, so memory does not depend on the files.
constexpr size_t kStreamBlock = size_t{1} << 16;
// Most unconsumed bytes a reader keeps across a refill (a number being
// read, and the text a message quotes).
constexpr size_t kStreamKeepMax = size_t{1} << 13;

class TextReader {
 public:
  enum class Failure { kNone, kRead, kContent };

  // Opens the file at `path` for reading as text. Returns null when it
  // can't be opened, with errno set. A directory opens, and fails on its
  // first read.
  static std::unique_ptr<TextReader> open(const char* path);

  // A reader over `bytes`, which must outlive it, delivered `chunk` bytes
  // per underlying read (a small chunk splits numbers across refills).
  // `name` stands for the file name in messages.
  static std::unique_ptr<TextReader> from_memory(std::string_view bytes, std::string name = "memory",
                                                 size_t chunk = kStreamBlock);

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

  // Line number of the next unconsumed byte, counted from 1. The scanners
  // that consume line feeds keep it (the reader does not look at content).
  uint64_t line = 1;

  // Records bad content found at `line`: `what` says what is wrong and
  // quotes the text. The stream then reads as ended.
  void set_content_error(uint64_t line, std::string what);

  Failure failure() const { return failure_; }
  int error_number() const { return errno_; }  // for Failure::kRead
  uint64_t failure_line() const { return failure_line_; }
  const std::string& failure_what() const { return failure_what_; }

  // The file name the stream was opened with.
  const std::string& name() const { return name_; }

 private:
  TextReader(int fd, std::string name);
  long read_source(char* dst, size_t room);

  int fd_ = -1;
  std::string_view memory_;  // the source when fd_ < 0
  size_t chunk_ = kStreamBlock;
  std::unique_ptr<char[]> buf_;
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  bool source_done_ = false;  // end of file, Ctrl-Z or error: read nothing more
  bool eof_ = false;
  Failure failure_ = Failure::kNone;
  int errno_ = 0;
  uint64_t failure_line_ = 0;
  std::string failure_what_;
  std::string name_;
};

class TextWriter {
 public:
  // Creates the file at `path` for writing as text: a new file, or an
  // existing one emptied. Returns null when it can't be created, with errno
  // set.
  static std::unique_ptr<TextWriter> create(const char* path);

  // A writer that appends everything written to `*sink`.
  static std::unique_ptr<TextWriter> to_memory(std::string* sink);

  // Closes (see close()) if still open.
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Appends `n` bytes of text, each line feed as carriage return and line
  // feed. After a write error the text is dropped and the error kept.
  void write(const char* text, size_t n);

  // Writes out the buffer and closes the file. Returns false when any write
  // or the close failed; error_number() then tells why.
  bool close();

  bool failed() const { return errno_ != 0; }
  int error_number() const { return errno_; }

 private:
  explicit TextWriter(int fd);
  void flush();

  int fd_ = -1;
  std::string* sink_ = nullptr;
  std::unique_ptr<char[]> buf_;
  size_t used_ = 0;
  bool closed_ = false;
  int errno_ = 0;
};

// Removes the file at `path`; returns false when that fails.
bool remove_file(const char* path);

// Identifies an existing file (device and inode), following symbolic links.
struct FileId {
  uint64_t device;
  uint64_t inode;
  bool operator==(const FileId& o) const { return device == o.device && inode == o.inode; }
};
// Returns true and sets `*id` when `path` names an existing file.
bool file_id(const char* path, FileId* id);

}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_TEXT_STREAM_H_
