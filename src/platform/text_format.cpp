/*
 * Parses a printf format into an array of literal runs and conversions, then replays that array
 * against a va_list for each call. Parsing stops at the first conversion outside the covered set,
 * or when the array is full, and clears the supported flag, so supported() has to be checked
 * before format() is used. Output goes through a bounded writer that keeps counting past the end,
 * which lets overflow be tested once at the end. Parsed programs live in a static table of eight
 * slots shared by all callers.
 */
#include "platform/text_format.h"

#include "platform/decimal_digits.h"

#include <cstring>
#include <memory>

namespace tweenoid {

namespace {

constexpr size_t kNoLiteral = static_cast<size_t>(-1);
constexpr int kCacheSize = 8;
constexpr int kPieceMax = 16;

// Output into a caller's buffer that counts what did not fit.
struct Out {
  char* buf;
  size_t cap;
  size_t n = 0;
  void put(char c) {
    if (n < cap) buf[n] = c;
    ++n;
  }
  void append(const char* p, size_t len) {
    // A run that does not fit is dropped whole, but its length still counts. From then on n is
    // above cap, so later writes store nothing either.
    if (n + len <= cap) std::memcpy(buf + n, p, len);
    n += len;
  }
  // The same for text with kSlack readable bytes after it: copied sixteen
  // bytes at a time instead of through a call.
  void append_padded(const char* p, size_t len) {
    // Whole blocks may write up to 15 bytes past the run, so the fast path needs that much room. A
    // run of 5 copies 16 bytes and advances n by 5; the next write covers the other 11.
    if (n + len + kSlack > cap) {
      append(p, len);
      return;
    }
    for (size_t i = 0; i < len; i += kSlack) std::memcpy(buf + n + i, p + i, kSlack);
    n += len;
  }
  static constexpr size_t kSlack = 16;
  void fill(char c, int count) {
    // A zero or negative count writes nothing, so callers pass width minus length unchecked.
    for (int i = 0; i < count; ++i) put(c);
  }
};

// One integer conversion, laid out right to left in a scratch buffer and
// appended in one piece.
void number(Out& out, unsigned long long v, char sign, int width, int prec, bool left, bool zero) {
  char tmp[48 + Out::kSlack];
  char* const end = tmp + 48;
  char* p = v == 0 && prec == 0 ? end : put_digits_backward(v, end);  // "%.0d" of 0 prints no digit
  const int min_digits = prec > 46 ? 46 : prec;
  while (end - p < min_digits) *--p = '0';
  // Left alignment or an explicit precision switches zero padding off. The sign goes before the
  // zeros: -42 with %06d has a body of 3, giving '-', three zeros and 42.
  const bool zero_pad = zero && !left && prec < 0;
  const int body = static_cast<int>(end - p) + (sign != 0 ? 1 : 0);
  if (!left && !zero_pad) out.fill(' ', width - body);
  if (sign != 0) out.put(sign);
  if (zero_pad) out.fill('0', width - body);
  out.append_padded(p, static_cast<size_t>(end - p));
  if (left) out.fill(' ', width - body);
}

}  // namespace

// Literal offsets are measured in source_ but used on padded_, which starts with the same bytes.
// The added zeros keep a block copy of the last run inside the string.
FormatProgram::FormatProgram(const char* format) : source_(format), padded_(source_ + std::string(Out::kSlack, '\0')) {
  const char* const base = source_.c_str();
  const char* f = base;
  auto add = [&](const Piece& p) {
    if (count_ == kPieceMax) {
      supported_ = false;
      return;
    }
    pieces_[count_++] = p;
  };
  while (*f != '\0' && supported_) {
    if (*f != '%') {
      const char* const start = f;
      while (*f != '\0' && *f != '%') {
        if (*f == '\r' || *f == '\n') controls_ = true;
        ++f;
      }
      Piece p{};
      p.literal = static_cast<size_t>(start - base);
      p.length = static_cast<size_t>(f - start);
      add(p);
      continue;
    }
    ++f;
    Piece p{};
    p.literal = kNoLiteral;
    p.prec = -1;
    for (;; ++f) {
      if (*f == '-') p.left = true;
      else if (*f == '0') p.zero = true;
      else if (*f == '+') p.plus = true;
      else if (*f == ' ') p.space = true;
      else break;
    }
    if (*f == '*') {
      p.star_width = true;
      ++f;
    } else {
      while (*f >= '0' && *f <= '9') p.width = p.width * 10 + (*f++ - '0');
    }
    if (*f == '.') {
      ++f;
      p.prec = 0;
      if (*f == '*') {
        p.star_prec = true;
        ++f;
      } else {
        while (*f >= '0' && *f <= '9') p.prec = p.prec * 10 + (*f++ - '0');
      }
    }
    while (*f == 'l' && p.longs < 2) {
      ++p.longs;
      ++f;
    }
    p.conv = *f;
    // A format ending in a lone '%' leaves conv at the terminator: f must not step past it, and
    // the default case rejects the format.
    if (*f != '\0') ++f;
    switch (p.conv) {
      case 'd':
      case 'i':
      case 'u':
      case '%':
        break;
      case 'c':
      case 's':
        controls_ = true;  // the argument may hold a line end
        break;
      default:
        supported_ = false;  // floating point, %x, %h..., '#': the C library's
    }
    add(p);
  }
}

size_t FormatProgram::format(va_list ap, char* buf, size_t cap) const {
  Out out{buf, cap};
  const char* const base = padded_.data();
  for (int i = 0; i < count_; ++i) {
    const Piece& p = pieces_[i];
    if (p.literal != kNoLiteral) {
      out.append_padded(base + p.literal, p.length);
      continue;
    }
    bool left = p.left;
    int width = p.width, prec = p.prec;
    // Arguments are taken in printf's order: width, precision, then the value.
    if (p.star_width) {
      width = va_arg(ap, int);
      // A negative width argument means left alignment, so -8 acts as %-8d.
      if (width < 0) {
        left = true;
        width = -width;
      }
    }
    if (p.star_prec) {
      prec = va_arg(ap, int);
      if (prec < 0) prec = -1;
    }
    switch (p.conv) {
      case 'd':
      case 'i': {
        const long long v = p.longs == 2 ? va_arg(ap, long long) : p.longs == 1 ? va_arg(ap, long) : va_arg(ap, int);
        // Negating in unsigned arithmetic gives the lowest long long its magnitude, 2^63, without
        // signed overflow.
        const unsigned long long mag =
            v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        number(out, mag, v < 0 ? '-' : p.plus ? '+' : p.space ? ' ' : 0, width, prec, left, p.zero);
        break;
      }
      case 'u': {
        const unsigned long long v = p.longs == 2   ? va_arg(ap, unsigned long long)
                                     : p.longs == 1 ? va_arg(ap, unsigned long)
                                                    : va_arg(ap, unsigned);
        number(out, v, 0, width, prec, left, p.zero);
        break;
      }
      case 'c':
        if (!left) out.fill(' ', width - 1);
        out.put(static_cast<char>(va_arg(ap, int)));
        if (left) out.fill(' ', width - 1);
        break;
      case 's': {
        const char* s = va_arg(ap, const char*);
        if (s == nullptr) s = "(null)";
        size_t len = std::strlen(s);
        // Precision cuts the string before padding: %5.3s of "status" gives two blanks and "sta".
        if (prec >= 0 && static_cast<size_t>(prec) < len) len = static_cast<size_t>(prec);
        if (!left) out.fill(' ', width - static_cast<int>(len));
        out.append(s, len);
        if (left) out.fill(' ', width - static_cast<int>(len));
        break;
      }
      default:  // '%'
        out.put('%');
    }
  }
  // No terminator is written, so text of exactly cap bytes fits.
  return out.n <= cap ? out.n : static_cast<size_t>(-1);
}

const FormatProgram& compiled_format(const char* format) {
  // A handful of formats recur (the status rows); recognised by address,
  // then confirmed by text, and replaced round-robin.
  static const char* keys[kCacheSize];
  static std::unique_ptr<FormatProgram> programs[kCacheSize];
  static int next = 0;
  for (int i = 0; i < kCacheSize; ++i) {
    if (keys[i] == format && std::strcmp(programs[i]->source().c_str(), format) == 0) return *programs[i];
  }
  const int slot = next;
  next = (next + 1) % kCacheSize;
  keys[slot] = format;
  programs[slot] = std::make_unique<FormatProgram>(format);
  // The reference lasts until this slot is reused, on the eighth miss after this one. Hits do not
  // postpone that.
  return *programs[slot];
}

}  // namespace tweenoid
