#include "geometry/triangle_file.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "geometry/quick_numbers.h"
#include "platform/compiler.h"
#include "platform/extended.h"
#include "platform/vector_text.h"
#include "text/ascii.h"
#include "text/decimal_digits.h"
#include "text/message_text.h"

namespace tweenoid {

namespace {

// A number longer than this is refused rather than held: the reader keeps
// only the current number in memory, whatever the file.
constexpr size_t kMaxNumberLength = 4096;
// Beyond this an exponent only saturates: any float has long under- or
// overflowed.
constexpr int kExponentCap = 100000;

// Skips whitespace. Returns false at the end of the data (the end-of-file
// indicator is then set).
bool skip_space(TextReader& in) {
  for (;;) {
    const char* p = in.cur();
    const char* const e = in.limit();
    while (p < e && is_space(static_cast<unsigned char>(*p))) ++p;
    in.consume_to(p);
    if (p < e) return true;
    if (!in.fill()) return false;
  }
}

// Reading a number: the bytes from cur() on are looked at through a cursor
// that fills the buffer when it runs out, so a number may cross the end of
// a block. Nothing is consumed until the number is complete.
class Cursor {
 public:
  explicit Cursor(TextReader& in) : in_(in), base_(in.cur()), lim_(in.limit()) {}

  // The byte at offset i from the start of the number, or -1 at the end of
  // the data.
  int at(size_t i) {
    if (i < static_cast<size_t>(lim_ - base_)) return static_cast<unsigned char>(base_[i]);
    return slow_at(i);
  }
  const char* text() const { return base_; }

 private:
  int slow_at(size_t i) {
    while (i >= static_cast<size_t>(lim_ - base_)) {
      if (!in_.fill()) return -1;
      base_ = in_.cur();
      lim_ = in_.limit();
    }
    return static_cast<unsigned char>(base_[i]);
  }
  TextReader& in_;
  const char* base_;
  const char* lim_;
};

// The same over bytes in memory that end at the end of the data.
class MemoryCursor {
 public:
  MemoryCursor(const char* p, const char* end) : base_(p), lim_(end) {}
  int at(size_t i) const {
    return i < static_cast<size_t>(lim_ - base_) ? static_cast<unsigned char>(base_[i]) : -1;
  }
  const char* text() const { return base_; }

 private:
  const char* base_;
  const char* lim_;
};

// The offending text at the cursor, up to the next whitespace, quoted for a
// message: one byte more than a message shows tells it to cut.
template <class C>
std::string quote_at(C& cur) {
  std::string text;
  for (int c = cur.at(0); c >= 0 && !is_space(c) && text.size() <= kQuoteMax;
       c = cur.at(text.size())) {
    text.push_back(static_cast<char>(c));
  }
  return quoted_file_text(text);
}

enum class Scan { kNumber, kEnd, kBad };

// A number's significand as scanned: its digits, the first 19
// significant ones gathered in `w`.
struct Significand {
  uint64_t w = 0;
  int digits = 0;    // every digit
  int sig = 0;       // the significant digits: from the first that is not 0
  int frac = 0;      // the digits after the point
  int lead = 0;      // the zeros after the point before the first significant digit
  int int_sig = -1;  // the significant digits before the point; -1 until a point is met
};
constexpr int kGatheredDigitsMax = 19;  // below 2^64

// Scans the significand from offset *i of the number, *c the byte there;
// leaves both after it. Stops at kMaxNumberLength.
template <class C>
void scan_significand(C& cur, size_t* i, int* c, Significand* s) {
  for (; *i < kMaxNumberLength; *c = cur.at(++*i)) {
    if (is_digit(*c)) {
      ++s->digits;
      if (s->int_sig >= 0) ++s->frac;
      if (s->sig == 0 && *c == '0') {
        if (s->int_sig >= 0) ++s->lead;
      } else {
        if (s->sig < kGatheredDigitsMax) s->w = s->w * 10 + static_cast<uint64_t>(*c - '0');
        ++s->sig;
      }
    } else if (*c == '.' && s->int_sig < 0) {
      s->int_sig = s->sig;
    } else {
      break;
    }
  }
  if (s->int_sig < 0) s->int_sig = s->sig;
}

// Scans the exponent whose 'e' is at offset *i into *exp (saturating at
// kExponentCap), leaving *i and *c after it. Returns false when no digit
// follows the 'e' and its sign.
template <class C>
bool scan_exponent(C& cur, size_t* i, int* c, int* exp) {
  size_t j = *i + 1;
  int e = cur.at(j);
  const bool negative = e == '-';
  if (e == '+' || e == '-') e = cur.at(++j);
  if (!is_digit(e)) return false;
  for (; is_digit(e) && j < kMaxNumberLength; e = cur.at(++j)) {
    if (*exp < kExponentCap) *exp = *exp * 10 + (e - '0');
  }
  if (negative) *exp = -*exp;
  *i = j;
  *c = e;
  return true;
}

constexpr char kNotANumber[] = "not a number: ";
constexpr char kOutOfRange[] = "value out of range: ";
constexpr char kTooLong[] = "number too long: ";

// The float nearest to the number `text` of `length` bytes, scanned into
// `s` and `exp`. Returns null, or what is wrong with it.
const char* convert_number(const char* text, size_t length, bool neg, const Significand& s, int exp,
                           float* value) {
  if (s.sig == 0) {
    *value = neg ? -0.0f : 0.0f;
    return nullptr;
  }
  // A short significand without an exponent takes the quick conversion;
  // the rest goes to from_chars, which rounds correctly at any length.
  const int e10 = exp - s.frac;
  if (s.sig <= quick_detail::kDigitsMax && e10 <= 0 && -e10 <= quick_detail::kDigitsMax &&
      quick_detail::to_float(s.w, -e10, neg, value)) {
    return nullptr;
  }
  // from_chars rounds correctly but takes no "+" sign.
  const char* first = text[0] == '+' ? text + 1 : text;
  float f;
  const auto r = std::from_chars(first, text + length, f, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Out of range at or above 1 is an overflow; below 1, an underflow to a
    // zero of the number's sign. The leading significant digit's decimal
    // exponent tells which.
    const int lead_exp = exp + (s.int_sig > 0 ? s.int_sig - 1 : -(s.lead + 1));
    if (lead_exp >= 0) return kOutOfRange;
    f = neg ? -0.0f : 0.0f;
  } else if (r.ec != std::errc() || r.ptr != text + length) {
    return kNotANumber;
  }
  *value = f;
  return nullptr;
}

// Scans one number at the cursor, which stands on a byte that is not
// whitespace. Returns null with the value and the length of its text, or
// what is wrong with the text there.
template <class C>
const char* scan_number_at(C& cur, float* value, size_t* length) {
  size_t i = 0;
  int c = cur.at(0);
  const bool neg = c == '-';
  if (c == '+' || c == '-') c = cur.at(++i);
  Significand s;
  scan_significand(cur, &i, &c, &s);
  int exp = 0;
  if (s.digits > 0 && (c == 'e' || c == 'E') && !scan_exponent(cur, &i, &c, &exp))
    return kNotANumber;
  if (i >= kMaxNumberLength) return kTooLong;
  if (s.digits == 0) return kNotANumber;
  *length = i;
  return convert_number(cur.text(), i, neg, s, exp, value);
}

// Skips whitespace and reads one number into *value. kEnd: the data ended
// first (indicator set). kBad: the content error is recorded on `in`.
Scan scan_number(TextReader& in, float* value) {
  if (!skip_space(in)) return Scan::kEnd;
  Cursor cur(in);
  size_t length = 0;
  if (const char* what = scan_number_at(cur, value, &length)) {
    // What is quoted begins where the number does, whatever was read of it.
    Cursor from(in);
    in.set_content_error(in.current_line(), what + quote_at(from));
    return Scan::kBad;
  }
  in.consume_to(cur.text() + length);
  return Scan::kNumber;
}

constexpr float kHalfOverflow = 1.70141183e38f;  // 2^127

std::string shortest(float v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

int overflowing_difference(const float c1[9], const float c2[9]) {
  for (int i = 0; i < 9; ++i) {
    // |c1 − c2| reaches the overflow point 2^128 − 2^103 only when one of
    // them is at least half of it, and the first float there is 2^127: the
    // exact test runs only then, not for every pair of every pass.
    if (std::fabs(c1[i]) < kHalfOverflow && std::fabs(c2[i]) < kHalfOverflow) continue;
    if (std::isinf((Extended::from_float(c1[i]) - Extended::from_float(c2[i])).to_float()))
      return i;
  }
  return -1;
}

std::string overflow_what(float mine, float other, int other_object) {
  return "value out of range: " + shortest(mine) + " lies too far from " + shortest(other) +
         " of object " + std::to_string(other_object);
}

namespace {

// The linear morph needs every difference c1 − c2 to round to a finite
// float. A pair that breaks this always holds a number read in this pass
// (older values passed the check before, and origin sides are 0), so the
// error goes to that number's object and line.
void check_differences(TextReader& obj1, TextReader& obj2, const float c1[9], const float c2[9],
                       int n2, const uint64_t offsets1[9], const uint64_t offsets2[9]) {
  if (obj1.failure() != TextReader::Failure::kNone || obj2.failure() != TextReader::Failure::kNone)
    return;
  const int i = overflowing_difference(c1, c2);
  if (i < 0) return;
  const bool second = i < n2;
  TextReader& in = second ? obj2 : obj1;
  in.set_content_error(in.line_at(second ? offsets2[i] : offsets1[i]),
                       second ? overflow_what(c2[i], c1[i], 1) : overflow_what(c1[i], c2[i], 2));
}

// One object's side of a pass. Returns the count of numbers assigned, or
// -1 when the stream had ended and the triangle went to the origin.
int read_object(TextReader& in, float c[9], uint64_t offsets[9]) {
  if (in.eof()) {
    for (int i = 0; i < 9; ++i) c[i] = 0.0f;
    return -1;
  }
  return read_triangle_numbers(in, c, offsets);
}

}  // namespace

int read_triangle_numbers(TextReader& in, float c[9], uint64_t offsets[9]) {
  int n = 0;
  for (;;) {
    n += read_quick_numbers(in, c + n, offsets != nullptr ? offsets + n : nullptr, 9 - n);
    if (n == 9) break;
    // Near the end of the buffer, or a number the quick path leaves.
    if (!skip_space(in)) return n;
    if (offsets != nullptr) offsets[n] = in.offset_of(in.cur());
    if (scan_number(in, &c[n]) != Scan::kNumber) return n;
    if (++n == 9) break;
  }
  // The whitespace after the ninth number, so that the end is met now.
  if (!skip_quick_space(in)) skip_space(in);
  return 9;
}

void read_triangle_pair(TextReader& obj1, TextReader& obj2, float c1[9], float c2[9]) {
  uint64_t offsets1[9], offsets2[9];
  const int n1 = read_object(obj1, c1, offsets1);
  const int n2 = read_object(obj2, c2, offsets2);
  if (n1 > 0 || n2 > 0) check_differences(obj1, obj2, c1, c2, n2, offsets1, offsets2);
}

namespace {

// The numbers of [p, end), from out on, as parse_numbers reads them;
// `text` is where the piece begins, for the place of a bad number.
ParsedText parse_part(const char* text, const char* p, const char* end, float* out) {
  // The quick path takes this many numbers a call: the loop around it
  // runs once per number it leaves.
  constexpr int kQuickRun = 64;
  float* o = out;
  ParsedText r;
  for (;;) {
    int n = 0;
    p = quick_numbers_in(p, end, o, nullptr, kQuickRun, &n);
    o += n;
    if (n == kQuickRun) continue;
    while (p < end && is_space(static_cast<unsigned char>(*p))) ++p;
    if (p >= end) break;
    MemoryCursor cur(p, end);
    size_t length = 0;
    if (const char* what = scan_number_at(cur, o, &length)) {
      r.bad = true;
      r.bad_offset = static_cast<size_t>(p - text);
      r.what = what + quote_at(cur);
      break;
    }
    ++o;
    p += length;
  }
  r.count = static_cast<size_t>(o - out);
  return r;
}

}  // namespace

ParsedText parse_numbers(const char* text, size_t size, float* out) {
  // Two halves read side by side, cut after the first whitespace from the
  // middle on (no number is cut), the second half's numbers written after
  // room for the first's and moved down to follow them.
  constexpr size_t kHalvesMin = 256;
  const char* const end = text + size;
  const char* cut = text + size / 2;
  while (cut < end && !is_space(static_cast<unsigned char>(*cut))) ++cut;
  if (size < kHalvesMin || cut >= end) return parse_part(text, text, end, out);
  ++cut;
  const size_t first_room = numbers_in_text_max(static_cast<size_t>(cut - text));
  const char* a = text;
  const char* b = cut;
  float* out_a = out;
  float* out_b = out + first_room;
  quick_numbers_two(&a, cut, &out_a, &b, end, &out_b);
  ParsedText r = parse_part(text, a, cut, out_a);
  r.count += static_cast<size_t>(out_a - out);
  if (r.bad) return r;
  const size_t second_quick = static_cast<size_t>(out_b - (out + first_room));
  const ParsedText second = parse_part(text, b, end, out_b);
  std::memmove(out + r.count, out + first_room, (second_quick + second.count) * sizeof(float));
  r.count += second_quick + second.count;
  r.bad = second.bad;
  r.bad_offset = second.bad_offset;
  r.what = second.what;
  return r;
}

namespace {

// The body of format_coordinate, inlined into format_triangle's nine calls.
TWEENOID_ALWAYS_INLINE char* format_field(float v, char* out) {
  constexpr int kWidth = 7;
  constexpr uint64_t kScale = 10000;  // four decimals
  // A float below 2^24 times 10^4 is exact in double precision (24 and 14
  // significant bits), and adding and taking away 2^52 rounds it to an
  // integer, to nearest with ties to even, as the default rounding mode
  // does. Larger floats are whole numbers and rare: they, and infinities,
  // are left to the C library.
  constexpr double kLimit = 16777216.0;                  // 2^24
  constexpr double kRoundingShift = 4503599627370496.0;  // 2^52
  const double mag = std::fabs(static_cast<double>(v));
  if (!(mag < kLimit)) {
    const int n = std::snprintf(out, kCoordinateTextMax + 1, "%7.4f", static_cast<double>(v));
    return out + (n < 0 ? 0 : n);
  }
  const bool neg = std::signbit(v);
  const uint64_t n = static_cast<uint64_t>(
      static_cast<int64_t>((mag * static_cast<double>(kScale) + kRoundingShift) - kRoundingShift));
  const uint64_t whole = n / kScale;
  const uint32_t decimals = static_cast<uint32_t>(n % kScale);
  char tmp[40];
  // Right to left into the scratch buffer: four decimals, the point, the
  // whole part (below 2^24, so at most 8 digits), the sign. The text ends
  // 24 bytes in and is at least 6 long; the 16-byte copy below then reads
  // at most up to byte 34.
  char* const tmp_end = tmp + 24;
  char* p = tmp_end - 4;
  std::memcpy(p, kDigitPairs + 2 * (decimals / 100), 2);
  std::memcpy(p + 2, kDigitPairs + 2 * (decimals % 100), 2);
  *--p = '.';
  p = put_digits_backward(whole, p);
  if (neg) *--p = '-';
  const int len = static_cast<int>(tmp_end - p);
  // The pad is at most seven blanks and the text at most 14 bytes.
  std::memset(out, ' ', 8);
  if (len < kWidth) out += kWidth - len;
  std::memcpy(out, p, 16);
  return out + len;
}

}  // namespace

char* format_coordinate(float v, char* out) { return format_field(v, out); }

namespace {

// Eight decimal digits of `n` (below 10^8) as ASCII, the first in the
// lowest byte: the upper four and the lower four split at once, then each
// lane halved again, by multiplications that divide exactly in this range
// (x * 10486 >> 20 is x / 100 below 43,699; x * 103 >> 10 is x / 10 below
// 179).
inline uint64_t eight_digits_text(uint32_t n) {
  const uint64_t x = (n / 10000) | uint64_t{n % 10000} << 32;
  const uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007Full;
  const uint64_t pairs = hundreds | (x - 100 * hundreds) << 16;
  const uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Full;
  return (tens | (pairs - 10 * tens) << 8) + 0x3030303030303030ull;
}

// Writes a field of up to four whole digits, the common case, and the
// separator after it (one or two bytes in `separator`), as words of text
// built without a branch that depends on the value: the sign and the
// number of digits only move bytes. Returns the end, or null, having
// written nothing, when the value takes the general way. The stores
// overlap and run past the field into room the caller has (the widest
// field is far longer); nothing is read back from them.
inline char* quick_field(float v, uint64_t separator, int separator_len, char* out) {
  constexpr double kLimit = 9999.99995;  // below it the whole part has four digits at most
  constexpr double kRoundingShift = 4503599627370496.0;  // 2^52, as in format_field
  const double mag = std::fabs(static_cast<double>(v));
  if (!kLittleEndian || !(mag < kLimit)) return nullptr;
  const uint32_t n = static_cast<uint32_t>(
      static_cast<int64_t>((mag * 10000.0 + kRoundingShift) - kRoundingShift));
  if (n >= 100000000) return nullptr;  // rounded up to 10000
  const uint64_t digits_text = eight_digits_text(n);
  const uint32_t whole = n / 10000;
  const int neg = std::signbit(v);
  const int digits = 1 + (whole >= 10) + (whole >= 100) + (whole >= 1000);
  const uint64_t head = ((digits_text & 0xFFFFFFFFull) >> (8 * (4 - digits))) << (8 * neg) |
                        (neg ? uint64_t{'-'} : 0);
  const int head_len = digits + neg;
  const int pad = head_len == 1;  // seven characters at least: a blank before a lone digit
  const uint64_t tail = uint64_t{'.'} | (digits_text >> 32) << 8 | separator << 40;
  constexpr uint64_t kBlanks = 0x2020202020202020ull;
  std::memcpy(out, &kBlanks, 8);
  std::memcpy(out + pad, &head, 8);
  std::memcpy(out + pad + head_len, &tail, 8);
  return out + pad + head_len + 5 + separator_len;
}

constexpr uint64_t kBlank = ' ';
constexpr uint64_t kCrLf = '\r' | '\n' << 8;

}  // namespace

// One coordinate and its separator (a blank, or CR LF at a line's end),
// the quick way when it can be.
template <bool kLineEnd>
TWEENOID_ALWAYS_INLINE char* put_field(float v, char* out) {
  if (char* end = quick_field(v, kLineEnd ? kCrLf : kBlank, kLineEnd ? 2 : 1, out)) return end;
  out = format_field(v, out);
  if (!kLineEnd) {
    *out = ' ';
    return out + 1;
  }
  std::memcpy(out, "\r\n", 2);
  return out + 2;
}

namespace {

// Fields of one whole digit: every value below 9.99995 in magnitude, which
// is what normalised models and most frames hold. Such a triangle has one
// layout, 77 bytes with every field at its own place, and each field with
// the separator after it is one word of eight bytes.
constexpr uint64_t kNarrowScaledMax = 99999;  // below 10.0000 at four decimals

// |v| × 10^4 rounded to an integer, to nearest with ties to even, as
// format_field rounds it (exact in double precision); values beyond 16
// give 160000, which is not narrow, and so does NaN.
inline uint64_t narrow_scaled(float v) {
  constexpr double kRoundingShift = 4503599627370496.0;  // 2^52
  double mag = std::fabs(static_cast<double>(v));
  mag = mag < 16.0 ? mag : 16.0;
  return static_cast<uint64_t>(
      static_cast<int64_t>((mag * 10000.0 + kRoundingShift) - kRoundingShift));
}

// The word of a narrow field: the sign or a blank, the whole digit, the
// point, four decimals and the separator, first byte lowest. The divisions
// are multiplications that are exact in these ranges: n × 107375 >> 30 is
// n / 10^4 below 10^5 (the multiplier's excess, 0.82 / 2^30, times 10^5
// stays below the 10^-4 that n / 10^4 keeps from the next whole number),
// r × 5243 >> 19 is r / 100 below 43,690, and the tens of each pair are
// taken as in eight_digits_text.
inline uint64_t narrow_field_word(uint32_t n, bool neg, uint64_t separator) {
  const uint32_t whole = static_cast<uint32_t>((uint64_t{n} * 107375u) >> 30);
  const uint32_t r = n - whole * 10000u;
  const uint32_t hi = (r * 5243u) >> 19;
  const uint32_t pairs = hi | (r - hi * 100u) << 16;
  const uint32_t tens = ((pairs * 103u) >> 10) & 0x000F000Fu;
  const uint32_t digits = (tens | (pairs - 10u * tens) << 8) + 0x30303030u;
  return (neg ? uint64_t{'-'} : uint64_t{' '}) | uint64_t{whole + '0'} << 8 | uint64_t{'.'} << 16 |
         uint64_t{digits} << 24 | separator << 56;
}

// Writes a triangle of narrow fields, or returns null, having written
// nothing, when one of them is not.
inline char* narrow_triangle(const float c[9], char* out) {
  uint64_t n[9];
  uint64_t widest = 0;
  for (int i = 0; i < 9; ++i) {
    n[i] = narrow_scaled(c[i]);
    widest = n[i] > widest ? n[i] : widest;
  }
  if (!kLittleEndian || widest > kNarrowScaledMax) return nullptr;
  for (int line = 0; line < 3; ++line) {
    char* const p = out + 25 * line;
    for (int k = 0; k < 3; ++k) {
      const int i = 3 * line + k;
      const uint64_t word =
          narrow_field_word(static_cast<uint32_t>(n[i]), std::signbit(c[i]), k == 2 ? '\r' : ' ');
      std::memcpy(p + 8 * k, &word, 8);
    }
    p[24] = '\n';
  }
  out[75] = '\r';
  out[76] = '\n';
  return out + kNarrowTriangleText;
}

}  // namespace

bool narrow_coordinate(float v) { return narrow_scaled(v) <= kNarrowScaledMax; }

char* format_triangle(const float c[9], char* out) {
  if (char* end = narrow_triangle(c, out)) return end;
  for (int v = 0; v < 3; ++v) {
    out = put_field<false>(c[3 * v], out);
    out = put_field<false>(c[3 * v + 1], out);
    out = put_field<true>(c[3 * v + 2], out);
  }
  std::memcpy(out, "\r\n", 2);
  return out + 2;
}

char* format_triangles(const float* c, size_t count, char* out) {
  size_t t = 0;
  if (vector_text_available()) {
    for (; t + kVectorTriangles <= count; t += kVectorTriangles) {
      if (char* end = write_narrow_triangles(c + 9 * t, out)) {
        out = end;
        continue;
      }
      for (int k = 0; k < kVectorTriangles; ++k) out = format_triangle(c + 9 * (t + k), out);
    }
  }
  for (; t < count; ++t) out = format_triangle(c + 9 * t, out);
  return out;
}

bool looks_like_mesh_file(std::string_view head) {
  size_t i = 0;
  while (i < head.size() && is_space(static_cast<unsigned char>(head[i]))) ++i;
  head.remove_prefix(i);
  // The words these files begin with: OBJ a comment or a statement, STL in
  // text "solid", PLY its magic word.
  static constexpr std::string_view kStarts[] = {"#",  "v ",      "vn ",   "vt ",  "o ",
                                                 "g ", "mtllib ", "solid", "ply\n"};
  for (std::string_view start : kStarts) {
    if (head.substr(0, start.size()) == start) return true;
  }
  return false;
}

std::string describe_content_error(const TextReader& in) {
  return describe_content_error(in.name(), in.failure_line(), in.failure_what(), in.head());
}

std::string describe_content_error(const std::string& name, uint64_t line, const std::string& what,
                                   std::string_view head) {
  std::string text = shown_text(name) + ":" + std::to_string(line) + ": " + what;
  if (looks_like_mesh_file(head))
    text += "; looks like a mesh file: convert it with tweenoid-convert";
  return text;
}

}  // namespace tweenoid
