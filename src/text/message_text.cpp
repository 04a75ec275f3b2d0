#include "text/message_text.h"

#include "text/cp437.h"

namespace tweenoid {

namespace {

constexpr unsigned char kC1Lead = 0xC2;  // U+0080 to U+00BF in UTF-8
constexpr unsigned char kC1LastTail = 0x9F;
constexpr char kCut[] = "...";

bool is_printable_ascii(unsigned char b) { return b >= 0x20 && b < 0x7F; }

std::string in_quotes(std::string_view shown, bool cut) {
  return "\"" + std::string(shown) + (cut ? kCut : "") + "\"";
}

}  // namespace

void append_escaped_byte(unsigned char b, std::string* out, HexDigits digits) {
  const char* hex = digits == HexDigits::kCapital ? "0123456789ABCDEF" : "0123456789abcdef";
  *out += "\\x";
  out->push_back(hex[b >> 4]);
  out->push_back(hex[b & 15]);
}

std::string escape_controls(std::string_view utf8, HexDigits digits) {
  std::string safe;
  safe.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    if (is_control_byte(b)) {
      append_escaped_byte(b, &safe, digits);
    } else if (b == kC1Lead && i + 1 < utf8.size() &&
               static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) <= kC1LastTail) {
      append_escaped_byte(b, &safe, digits);
      append_escaped_byte(static_cast<unsigned char>(utf8[++i]), &safe, digits);
    } else {
      safe.push_back(static_cast<char>(b));
    }
  }
  return safe;
}

std::string shown_text(std::string_view utf8) { return utf8_to_cp437(escape_controls(utf8)); }

std::string quoted_answer(std::string_view utf8) {
  const std::string shown = shown_text(utf8);
  const bool cut = shown.size() > kQuoteMax;
  return in_quotes(std::string_view(shown).substr(0, kQuoteMax), cut);
}

std::string quoted_file_text(std::string_view bytes) {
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
