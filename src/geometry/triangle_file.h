// Triangle files: the plain-text format of the two objects and of every
// frame, with the reading of one triangle pair and the writing of one
// triangle.
//
// As read, a triangle file is whitespace-separated numbers, nine per
// triangle (x, y, z of vertex 1, then 2, then 3). A number is an optional
// sign, decimal digits with at most one point and at least one digit, and
// an optional exponent ("e" or "E", an optional sign, digits); it ends at
// the first character that cannot continue it, so "1.5-2.25" is two
// numbers. Each becomes the nearest float; a magnitude below the smallest
// subnormal becomes a zero of its sign. Anything else (letters, a decimal
// comma, a sign or point without digits, "inf", "nan", bytes from 0x80 up,
// NUL) and numbers too large for a float are refused: the stream records a
// content error with its line and the offending text, and reads as ended.
//
// As written, a triangle is three lines "%7.4f %7.4f %7.4f" and an empty
// line, every line ending in CR LF.
#ifndef TWEENOID_GEOMETRY_TRIANGLE_FILE_H_
#define TWEENOID_GEOMETRY_TRIANGLE_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text_stream.h"

namespace tweenoid {

// Takes the next triangle of obj1 into c1 and then that of obj2 into c2,
// nine coordinates each in reading order, as the frame loop pairs them. A
// stream whose end-of-file indicator is set gives the origin and is not
// read. Otherwise up to nine numbers are read, and the whitespace after the
// ninth, so that a file of T whole triangles sets its indicator in pass T;
// coordinates that get no number keep their values (the caller keeps c1
// and c2 from one pass to the next). Bad content, and a pair of
// coordinates whose difference overflows a float (the linear morph's
// limit), are recorded on the stream concerned (TextReader::failure()),
// which then reads as ended: the caller checks both streams after each
// call.
void read_triangle_pair(TextReader& obj1, TextReader& obj2, float c1[9], float c2[9]);

// One object's side of read_triangle, for any nine coordinates: reads up to
// nine numbers into c[0] to c[8] in reading order, and the whitespace
// after the ninth; coordinates that get no number keep their values.
// Returns how many were assigned; when `offsets` is given, offsets[i] is
// where number i begins (TextReader::offset_of, for messages). Stops early
// at the end of the data or at bad content (recorded on `in`).
int read_triangle_numbers(TextReader& in, float c[9], uint64_t offsets[9]);

// Parsing a piece of an object's text held in memory, as the frame loop's
// workers share the reading of an object: the same numbers, and the same
// first bad number with the same text, as read_triangle_numbers() gives
// for the same text.
//
// The piece must begin where a number may begin (at the start of the data
// or after whitespace) and end after whitespace or at the end of the data;
// kParsePadding bytes after it must be readable and be blanks.
constexpr size_t kParsePadding = 64;

// Room for the numbers of a piece of `size` bytes: each takes a byte and
// a blank or a sign after it, but for the last; one more, as the two
// halves parse_numbers reads side by side can each end with a number.
constexpr size_t numbers_in_text_max(size_t size) { return size / 2 + 2; }

struct ParsedText {
  size_t count = 0;       // numbers read
  bool bad = false;       // stopped at bad content, after `count` numbers
  size_t bad_offset = 0;  // where that begins, from the start of the piece
  std::string what;       // what is wrong, quoting the text, as failure_what() says it
};

// Reads every number of the `size` bytes at `text` into out[0], ...
// (numbers_in_text_max(size) of room), up to the first bad one.
ParsedText parse_numbers(const char* text, size_t size, float* out);

// The first coordinate i (0 to 8) of a pair whose difference c1[i] −
// c2[i] does not round to a finite float, the linear morph's limit; -1
// when there is none.
int overflowing_difference(const float c1[9], const float c2[9]);

// The message of such a coordinate, told of the number `mine` (the one
// read last) against `other` of object `other_object`.
std::string overflow_what(float mine, float other, int other_object);

// The longest text format_coordinate writes: a sign, the 39 digits of the
// largest float, the point and four decimals.
constexpr int kCoordinateTextMax = 46;

// Writes `v` widened to double as printf's "%7.4f" does: rounded to four
// decimals with exact ties to even, a minus sign on every negative value
// (-0.0000 included), right-aligned in seven characters or wider. Returns
// the end of the text; `out` needs room for kCoordinateTextMax bytes.
char* format_coordinate(float v, char* out);

// The longest text of one triangle in the frame layout: three lines of
// three fields and the empty line, each line ending in CR LF.
constexpr int kTriangleTextMax = 3 * 3 * (kCoordinateTextMax + 1) + 3 + 2;

// Writes nine coordinates in reading order (x, y, z of vertex 1, 2, 3) as the
// frame layout's four lines, each ending in CR LF, as a frame file holds
// them. Returns the end of the text; `out` needs room for kTriangleTextMax
// bytes.
char* format_triangle(const float c[9], char* out);

// The text of a triangle whose nine fields are all seven characters long,
// as every coordinate below 9.99995 in magnitude gives: three lines of 25
// bytes and the empty line.
constexpr int kNarrowTriangleText = 3 * 25 + 2;

// Whether every field of a triangle with these coordinates is seven
// characters long: |v| below 9.99995, so that it rounds below 10.
bool narrow_coordinate(float v);

// Writes `count` triangles of nine coordinates each, one after the other,
// as format_triangle() writes each; eight at a time with the processor's
// vector instructions where it has them and every field is narrow.
// Returns the end; `out` needs room for kTriangleTextMax bytes a triangle.
char* format_triangles(const float* c, size_t count, char* out);

// The text of frame triangles given one at a time: they are kept as
// numbers and written eight at a time (format_triangles), which is how the
// vector writer works.
class TriangleText {
 public:
  static constexpr int kGroup = 8;
  // Bytes of room the text of `triangles` triangles can need.
  static constexpr size_t room_for(size_t triangles) {
    return (triangles + kGroup) * kTriangleTextMax;
  }

  // Starts the text at `out`.
  void start(char* out) {
    out_ = out;
    held_ = 0;
  }
  // Where the next triangle's nine coordinates go; add() takes them.
  float* next() { return held_c_ + 9 * held_; }
  void add() {
    if (++held_ == kGroup) write_held();
  }
  // Writes what is held and returns the end of the text.
  char* finish() {
    write_held();
    return out_;
  }

 private:
  void write_held() {
    out_ = format_triangles(held_c_, static_cast<size_t>(held_), out_);
    held_ = 0;
  }
  float held_c_[9 * kGroup];
  int held_ = 0;
  char* out_ = nullptr;
};

// Whether text that begins with `head` looks like a mesh file of a
// modelling program (OBJ, STL in text, PLY) rather than a triangle file.
bool looks_like_mesh_file(std::string_view head);

// "NAME:LINE: WHAT" for a stream that recorded a content error, in code
// page 437, the name shown safely (control bytes escaped); for a file that
// looks like a mesh file, with a hint at the converter.
std::string describe_content_error(const TextReader& in);

// The same for a content error found elsewhere: in the file `name`, whose
// data begins with `head`, at `line`.
std::string describe_content_error(const std::string& name, uint64_t line, const std::string& what,
                                   std::string_view head);

}  // namespace tweenoid

#endif  // TWEENOID_GEOMETRY_TRIANGLE_FILE_H_
