// printf's integer, character and string conversions, for the console's
// cprintf, whose status rows are rewritten twice per triangle pair. A
// format is compiled once into its literal runs and conversions, so that
// each call only copies the runs and writes the numbers; anything the
// compiled form does not cover (floating point, %x, length modifiers other
// than l and ll, '#') is left to the C library.
#ifndef TWEENOID_PLATFORM_TEXT_FORMAT_H_
#define TWEENOID_PLATFORM_TEXT_FORMAT_H_

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tweenoid {

class FormatProgram {
 public:
  // Compiles `format`, which is copied.
  explicit FormatProgram(const char* format);

  // Whether format() handles this format; when not, use vsnprintf.
  bool supported() const { return supported_; }
  // Whether the output can hold a carriage return or line feed (from the
  // format's own text, or from a %s or %c argument).
  bool may_emit_controls() const { return controls_; }
  const std::string& source() const { return source_; }

  // Writes the formatted text into buf, taking the arguments from ap.
  // Returns the length of the text, or SIZE_MAX when it needs more than
  // `cap` bytes (the arguments are then used up all the same).
  size_t format(va_list ap, char* buf, size_t cap) const;

 private:
  struct Piece {
    size_t literal;  // offset of a literal run in source_, or none for a conversion
    size_t length;   // of the literal run
    char conv;       // d i u c s %
    uint8_t longs;   // 0, 1 (l) or 2 (ll)
    bool left, zero, plus, space;
    bool star_width, star_prec;
    int width;
    int prec;  // -1: none
  };

  std::string source_;
  std::string padded_;  // source_ and room for copying it sixteen bytes at a time
  Piece pieces_[16];
  int count_ = 0;
  bool supported_ = true;
  bool controls_ = false;
};

// The compiled form of `format`, from a small cache that recognises a
// format by its text (a buffer reused with other text is compiled anew).
const FormatProgram& compiled_format(const char* format);

}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_TEXT_FORMAT_H_
