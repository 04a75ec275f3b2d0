// Code page 437, the character set of the text screen: the program holds
// every text shown to people in it, and turns it into UTF-8 where it meets
// a terminal or a standard stream.
#ifndef TWEENOID_TEXT_CP437_H_
#define TWEENOID_TEXT_CP437_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tweenoid {

// The glyphs that begin the program's lines: status rows with the block
// (0xFE, "■"), failure messages with the sigma (0xE4, "Σ").
constexpr char kBlockGlyph[] = "\xFE";
constexpr char kSigmaGlyph[] = "\xE4";

// The Unicode character of the glyph shown for byte `b` (0x00 to 0x1F and
// 0x7F are the screen's pictures: 0x01 is U+263A, 0x7F is U+2302).
char32_t cp437_glyph(unsigned char b);

// The UTF-8 form of `cp437`. The control bytes 0x00 to 0x1F and 0x7F stay
// what they are (line ends must stay line ends); every byte from 0x80 up
// becomes its character.
std::string cp437_to_utf8(std::string_view cp437);

// Appends the UTF-8 encoding of one character.
void append_utf8(char32_t c, std::string* out);

// Decodes the UTF-8 character that begins at s[i] into `*c`. Returns its
// length in bytes, or 0 (`*c` unset) when the bytes there are not valid
// UTF-8: a stray continuation byte, a sequence cut short, an overlong
// form, a surrogate, a value beyond U+10FFFF.
int decode_utf8(std::string_view s, size_t i, char32_t* c);

// The CP437 form of UTF-8 text such as a typed file name: characters the
// code page has become their byte, others (and bytes that are not valid
// UTF-8) become '?'. ASCII passes unchanged.
std::string utf8_to_cp437(std::string_view utf8);

}  // namespace tweenoid

#endif  // TWEENOID_TEXT_CP437_H_
