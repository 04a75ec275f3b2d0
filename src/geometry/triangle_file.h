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

// Whether text that begins with `head` looks like a mesh file of a
// modelling program (OBJ, STL in text, PLY) rather than a triangle file.
bool looks_like_mesh_file(std::string_view head);

// "NAME:LINE: WHAT" for a stream that recorded a content error, in code
// page 437, the name shown safely (control bytes escaped); for a file that
// looks like a mesh file, with a hint at the converter.
std::string describe_content_error(const TextReader& in);

}  // namespace tweenoid

#endif  // TWEENOID_GEOMETRY_TRIANGLE_FILE_H_
