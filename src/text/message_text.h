// The pieces of the programs' messages that come from outside (typed
// answers, file names, file content, a library's words) or count
// something. Outside text is shown with every control character written
// as \xNN, so that nothing in it can move the cursor or talk to the
// terminal the message is shown on; a quoted text is cut short.
#ifndef TWEENOID_TEXT_MESSAGE_TEXT_H_
#define TWEENOID_TEXT_MESSAGE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tweenoid {

// How much of an outside text a message quotes: the rest becomes "...".
constexpr size_t kQuoteMax = 40;

// Whether byte `b` is a control byte of ASCII (0x00 to 0x1F, 0x7F).
constexpr bool is_control_byte(unsigned char b) { return b < 0x20 || b == 0x7F; }

// Appends byte `b` as the four characters \xNN, in capitals ("\x1B").
void append_escaped_byte(unsigned char b, std::string* out);

// UTF-8 text with its control characters escaped: the ASCII ones, the C1
// controls U+0080 to U+009F (two bytes in UTF-8, each escaped), and every
// byte that is not part of a valid UTF-8 character (a lone 0x9B is the
// 8-bit CSI to a terminal that takes 8-bit controls). Every other
// character stays as it is.
std::string escape_controls(std::string_view utf8);

// escape_controls(), then in code page 437 as utf8_to_cp437() gives it:
// outside text as the console tool shows it.
std::string shown_text(std::string_view utf8);

// A typed answer in a message: shown_text() in double quotes, cut to its
// first kQuoteMax bytes and "..." when longer.
std::string quoted_answer(std::string_view utf8);

// Bytes of a file in a message, in double quotes: printable ASCII as it
// is, every other byte as \xNN (a file's bytes need not be UTF-8); of
// more than kQuoteMax bytes the first kQuoteMax and "...".
std::string quoted_file_text(std::string_view bytes);

// `n` and the noun for that many: "1 triangle", "2 triangles".
std::string counted(uint64_t n, const char* one, const char* many);

}  // namespace tweenoid

#endif  // TWEENOID_TEXT_MESSAGE_TEXT_H_
