// The names of frame files: the first six characters of the output name
// (all of it when shorter), the frame number in decimal with at least three
// digits, and ".raw": cube000.raw, sphere042.raw for "spheres",
// cube1000.raw. A directory in the output name counts among the six
// characters. The frame loop builds the names, the frame files make them
// and recognise their temporaries by them, and the Morph state holds one.
// Nothing here looks at the file system.
#ifndef TWEENOID_TEXT_FRAME_NAMES_H_
#define TWEENOID_TEXT_FRAME_NAMES_H_

#include <cstddef>

namespace tweenoid {

// The prefix of a frame name is the first six characters of the output
// name; a character may take up to four bytes in UTF-8.
constexpr int kPrefixChars = 6;
constexpr int kPrefixBytesMax = kPrefixChars * 4;
// Fewest and most digits of a frame number: the frame counter never passes
// 32768.
constexpr int kFrameDigitsMin = 3;
constexpr int kFrameDigitsMax = 5;
constexpr char kFrameSuffix[] = ".raw";
constexpr int kFrameSuffixLength = sizeof kFrameSuffix - 1;
// The longest frame name, without its terminator.
constexpr int kFrameNameMax = kPrefixBytesMax + kFrameDigitsMax + kFrameSuffixLength;

// Copies the prefix of the frame names of `output` to `out`, which has room
// for kPrefixBytesMax + 1 bytes, with its terminator, and returns its
// length: the first six characters, a UTF-8 character being a lead byte and
// its continuation bytes, so that a name is never cut inside a character.
size_t frame_prefix(const char* output, char* out);

// Writes `frame` as a frame number (decimal, at least kFrameDigitsMin
// digits, leading zeros) at `out` and returns the end; async-signal-safe.
char* put_frame_number(int frame, char* out);

// Writes the name of frame `frame` of the frames named from `prefix` at
// `out`, with its terminator, and returns the terminator's place; `out` has
// room for kFrameNameMax + 1 bytes when `prefix` is a frame_prefix().
// Async-signal-safe.
char* put_frame_name(const char* prefix, int frame, char* out);

// Builds the name of frame `frame` of output name `output` into `out`,
// which has room for kFrameNameMax + 1 bytes.
void build_frame_name(const char* output, int frame, char* out);

// Whether the text from `begin` to `end` has the shape of a frame number:
// kFrameDigitsMin to kFrameDigitsMax decimal digits.
bool is_frame_number(const char* begin, const char* end);

}  // namespace tweenoid

#endif  // TWEENOID_TEXT_FRAME_NAMES_H_
