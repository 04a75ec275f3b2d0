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

// Appends the UTF-8 form of `cp437` to `*out`. The control bytes 0x00 to
// 0x1F and 0x7F stay what they are (line ends must stay line ends); every
// byte from 0x80 up becomes its character.
void append_cp437_as_utf8(std::string_view cp437, std::string* out);
std::string cp437_to_utf8(std::string_view cp437);

// Appends the UTF-8 encoding of one character.
void append_utf8(char32_t c, std::string* out);

// The CP437 form of UTF-8 text such as a typed file name: characters the
// code page has become their byte, others (and bytes that are not valid
// UTF-8) become '?'. ASCII passes unchanged.
std::string utf8_to_cp437(std::string_view utf8);

// Text from outside (a typed name, a file's text) as a message shows it:
// its control bytes (0x00 to 0x1F, 0x7F, and the C1 controls U+0080 to
// U+009F, two bytes in UTF-8) written as \xNN each, so that nothing in it
// can move the cursor or talk to the terminal; then in CP437 as
// utf8_to_cp437() gives it.
std::string shown_text(std::string_view utf8);

}  // namespace tweenoid

#endif  // TWEENOID_TEXT_CP437_H_
