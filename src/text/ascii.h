// The classes of bytes that the readers of answers, numbers and file names
// tell apart: those of the C locale, on bytes, with no call and no locale
// lookup, so that the hot paths of the readers can use them. A byte from
// 0x80 up belongs to none of them.
#ifndef TWEENOID_TEXT_ASCII_H_
#define TWEENOID_TEXT_ASCII_H_

namespace tweenoid {

// Whitespace as scanf skips it: space, tab, line feed, vertical tab, form
// feed, carriage return. `c` is a byte (0 to 255) or -1 for the end.
constexpr bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The decimal digits '0' to '9'. `c` is a byte or -1.
constexpr bool is_digit(int c) { return static_cast<unsigned>(c - '0') < 10u; }

// `c` with an ASCII capital made small; every other byte as it is.
constexpr char to_lower_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// is_space as a table indexed by the byte, for the loops that look at one
// byte a step and must not branch on its value twice.
struct ByteTable {
  bool of[256];
};
constexpr ByteTable space_table() {
  ByteTable t{};
  for (int c = 0; c < 256; ++c) t.of[c] = is_space(c);
  return t;
}
inline constexpr ByteTable kSpaceBytes = space_table();

}  // namespace tweenoid

#endif  // TWEENOID_TEXT_ASCII_H_
