/*
 * Makes outside text ready to print in a message. Typed text goes through escape_controls(), which
 * decodes it character by character, then into code page 437, and is cut and quoted last. File
 * bytes take a shorter path: they are cut first and then escaped one by one, with no decoding.
 * Both paths write their escapes with append_escaped_byte().
 */
#include "text/message_text.h"

#include "text/cp437.h"

namespace tweenoid {

namespace {

constexpr char32_t kLastC1 = 0x9F;  // the C1 controls are U+0080 to U+009F
constexpr char kCut[] = "...";

bool is_printable_ascii(unsigned char b) { return b >= 0x20 && b < 0x7F; }

std::string in_quotes(std::string_view shown, bool cut) {
  return "\"" + std::string(shown) + (cut ? kCut : "") + "\"";
}

}  // namespace

void append_escaped_byte(unsigned char b, std::string* out) {
  const char* hex = "0123456789ABCDEF";
  *out += "\\x";
  // The high four bits pick the first digit, the low four the second: 0x1B gives 1, then 11, which
  // is B.
  out->push_back(hex[b >> 4]);
  out->push_back(hex[b & 15]);
}

std::string escape_controls(std::string_view utf8) {
  std::string safe;
  safe.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      if (is_control_byte(b)) {
        append_escaped_byte(b, &safe);
      } else {
        safe.push_back(static_cast<char>(b));
      }
      ++i;
      continue;
    }
    char32_t c;
    const int len = decode_utf8(utf8, i, &c);
    // A byte that is not part of a character (0x9B alone is the 8-bit
    // CSI to a terminal that takes them), or a C1 control as a character.
    const size_t n = len == 0 ? 1 : static_cast<size_t>(len);
    // len is tested first because c counts only after a successful decode. U+0085 arrives as the
    // bytes C2 85 and becomes \xC2\x85.
    if (len == 0 || c <= kLastC1) {
      for (size_t k = 0; k < n; ++k)
        append_escaped_byte(static_cast<unsigned char>(utf8[i + k]), &safe);
    } else {
      safe.append(utf8.substr(i, n));
    }
    i += n;
  }
  return safe;
}

std::string shown_text(std::string_view utf8) { return utf8_to_cp437(escape_controls(utf8)); }

std::string quoted_answer(std::string_view utf8) {
  const std::string shown = shown_text(utf8);
  // Counts bytes after escaping, so one control byte uses four of the forty.
  const bool cut = shown.size() > kQuoteMax;
  return in_quotes(std::string_view(shown).substr(0, kQuoteMax), cut);
}

std::string quoted_file_text(std::string_view bytes) {
  // Counts bytes before escaping, so forty unprintable bytes show as 160 characters.
  const bool cut = bytes.size() > kQuoteMax;
  std::string shown;
  for (const char ch : bytes.substr(0, kQuoteMax)) {
    const unsigned char b = static_cast<unsigned char>(ch);
    if (is_printable_ascii(b)) {
      shown.push_back(ch);
    } else {
      append_escaped_byte(b, &shown);
    }
  }
  return in_quotes(shown, cut);
}

std::string counted(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace tweenoid
