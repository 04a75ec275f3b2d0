// The frame layout written with the processor's vector instructions where
// it has them (AVX2 on x86-64, chosen when the program runs): eight
// triangles at a time, when every field is narrow (a whole digit, seven
// characters: every value below 9.99995 in magnitude), as normalised
// models and most frames are. The text is byte for byte what the plain
// writer of geometry/triangle_file gives, which is used everywhere else
// and on every other processor.
//
// A field is |v| widened to double and multiplied by 10^4, which is exact
// (24 and 14 significant bits), then rounded to an integer by the
// processor's conversion, which rounds to nearest with ties to even as
// the default rounding mode does; its digits come from multiplications
// that divide exactly in these ranges.
#ifndef TWEENOID_PLATFORM_VECTOR_TEXT_H_
#define TWEENOID_PLATFORM_VECTOR_TEXT_H_

namespace tweenoid {

// Triangles a call takes.
constexpr int kVectorTriangles = 8;

// The text of a narrow triangle: three lines of 25 bytes and the empty line.
constexpr int kNarrowText = 3 * 25 + 2;

// Whether write_narrow_triangles can be used on this processor.
bool vector_text_available();

// Writes the kVectorTriangles triangles of c (nine coordinates each, in
// reading order) at `out`, each as the frame layout's four lines, and
// returns the end (out + 8 × kNarrowText); `out` needs 8 bytes of room
// beyond that. Returns null, having written nothing that counts, when a
// field is not narrow. Only when vector_text_available().
char* write_narrow_triangles(const float* c, char* out);

}  // namespace tweenoid

#endif  // TWEENOID_PLATFORM_VECTOR_TEXT_H_
