// The names of frame files: the first six characters of the output name
// (all of it when shorter), the frame number in decimal with at least three
// digits, and ".raw": cube000.raw, sphere042.raw for "spheres",
// cube1000.raw. A directory in the output name counts among the six
// characters. The frame loop builds the names, the frame files make them
// and their temporaries' names (".cube000.raw.tmp-PID") and recognise
// those of other runs, and the Morph state holds one. Nothing here looks
// at the file system.
#ifndef TWEENOID_TEXT_FRAME_NAMES_H_
#define TWEENOID_TEXT_FRAME_NAMES_H_

#include <cstddef>
#include <string_view>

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

// A frame is written under a hidden temporary name in its folder,
// ".NAME.tmp-PID", NAME the frame file's own name and PID the number of the
// process writing it, and renamed to NAME once complete.
constexpr char kTemporaryMark[] = ".tmp-";
constexpr int kTemporaryMarkLength = sizeof kTemporaryMark - 1;
// The digits of a process number: Linux's are below 2^22, and no pid_t
// passes 2^31.
constexpr int kPidDigitsMax = 10;
// The longest temporary's name, without its terminator.
constexpr int kTemporaryNameMax = 1 + kFrameNameMax + kTemporaryMarkLength + kPidDigitsMax;

// The parts of the temporaries' names of one run: the prefix with "."
// before its own name (after its folder), and ".raw.tmp-PID".
struct TemporaryNames {
  char head[kPrefixBytesMax + 2];
  char tail[kFrameSuffixLength + kTemporaryMarkLength + kPidDigitsMax + 1];
};

// The parts of the temporaries' names of frames named from `prefix` (a
// frame_prefix()) written by process `pid`.
void temporary_names(const char* prefix, long pid, TemporaryNames* names);

// Writes the name of frame `frame`'s temporary at `out`, with its
// terminator; `out` has room for kTemporaryNameMax + 1 bytes.
// Async-signal-safe.
void put_temporary_name(const TemporaryNames& names, int frame, char* out);

// The process number of the temporary named `name` (its own name, without
// a folder), when that is the name of a temporary of a frame named from a
// prefix whose own name is `own_prefix`: ".", `own_prefix`, a frame number,
// ".raw.tmp-" and a process number of 1 to 2^31 - 1; else -1.
long temporary_pid(const char* name, std::string_view own_prefix);

}  // namespace tweenoid

#endif  // TWEENOID_TEXT_FRAME_NAMES_H_
