// An object file read in large blocks of text, so that the frame loop's
// workers can parse the blocks side by side: the text-mode conventions of
// TextReader hold (carriage returns are dropped, a Ctrl-Z byte ends the
// data), and every block ends after whitespace or at the end of the data,
// so that no number is cut and each block can be parsed on its own.
//
// Where the text holds a run without whitespace too long to carry from one
// block to the next (numbers glued to numbers, or text that is no number
// at all), the reader stops there and says where the run begins: that
// part is left to a reader that takes one number at a time.
#ifndef TWEENOID_PLATFORM_BLOCK_READER_H_
#define TWEENOID_PLATFORM_BLOCK_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/text_stream.h"

namespace tweenoid {

class BlockReader {
 public:
  // Opens the file at `path` for reading as text, never waiting, as
  // TextReader::open does. Returns null when it can't be opened, with the
  // reason in *error; when its status can't be read, the reader records a
  // read failure and delivers no data.
  static std::unique_ptr<BlockReader> open(const char* path, int* error);

  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // What next() delivered besides the block.
  enum class After {
    kMore,     // more data follows
    kEnd,      // the data ended with the block (end of file, Ctrl-Z or a read failure)
    kLongRun,  // a run too long to carry begins right after the block
  };

  // Reads the next block into `dst`, which has room for `capacity` bytes
  // of text (at least 16) and `padding` bytes after them, which are set to
  // blanks. The block's bytes, from data offset *offset on (carriage
  // returns not counted), number *size; the block may be empty. A run
  // without whitespace is carried to the next block when it is at most
  // `carry_max` bytes long (below capacity / 2).
  After next(char* dst, size_t capacity, size_t padding, size_t carry_max, size_t* size,
             uint64_t* offset);

  // A read failure ended the data: its errno value, else 0.
  int read_error() const { return read_error_; }

  // The line (from 1) of the data byte at `offset`, by reading the file
  // again from its start; a file that can't be read again gives 1.
  uint64_t line_at(uint64_t offset) const;

  const std::string& name() const { return name_; }
  // The first bytes of the data (up to TextReader::kHeadMax), once read.
  std::string_view head() const { return std::string_view(head_, head_size_); }
  // The file's status when it was opened, and now (false, the reason in
  // *error, when it can't be read).
  const FileStatus& status() const { return status_; }
  bool status_now(FileStatus* status, int* error) const;

 private:
  BlockReader(int fd, std::string name);

  int fd_ = -1;
  std::string name_;
  FileStatus status_;
  std::unique_ptr<char[]> carry_;  // the run carried to the next block
  size_t carry_size_ = 0;
  size_t carry_room_ = 0;
  uint64_t offset_ = 0;  // data offset of the next block's first byte
  bool done_ = false;    // nothing more to read
  int read_error_ = 0;
  char head_[TextReader::kHeadMax];
  size_t head_size_ = 0;
};

}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_BLOCK_READER_H_
