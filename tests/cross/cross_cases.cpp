#include "cross_cases.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/float_bits.h"
#include "platform/text_stream.h"

namespace tweenoid {

namespace {

// The random source of the case set: std::mt19937_64, whose sequence the
// standard fixes, mapped to ranges by plain modulo (the library's
// distributions differ between implementations), and the tests' float
// generator on a seed of its own.
class Draw {
 public:
  explicit Draw(uint64_t seed) : rng_(seed), floats_(static_cast<uint32_t>(seed * 7 + 1)) {}

  uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }
  int range(int lo, int hi) {
    return lo + static_cast<int>(below(static_cast<uint32_t>(hi - lo + 1)));
  }
  bool one_in(uint32_t n) { return below(n) == 0; }
  template <class T, size_t N>
  const T& pick(const T (&choices)[N]) {
    return choices[below(N)];
  }
  FloatGen& floats() { return floats_; }

 private:
  std::mt19937_64 rng_;
  FloatGen floats_;
};

struct Pair {
  float c1, c2;
};

// The difference c1 − c2 stays a finite float, as the morph needs; pairs
// that break it are refused by the reader, which the error cases test.
bool morphable(float c1, float c2) {
  return std::isfinite(c1) && std::isfinite(c2) &&
         std::isfinite(static_cast<float>(static_cast<double>(c1) - c2));
}

// Nine significant digits, which read back as `f` exactly ("-0" for
// negative zero).
std::string float_text(float f) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
  return buf;
}

std::string printed(const char* format, double v) {
  char buf[160];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// A value with few significant digits, as modelling programs write them:
// up to `digits` digits, a power of ten from 10^-4 to 10^3, either sign.
float short_decimal(Draw& d, int digits) {
  uint32_t top = 1;
  for (int i = 0; i < digits; ++i) top *= 10;
  const double v = static_cast<double>(d.below(top)) * std::pow(10.0, d.range(-4, 3));
  return static_cast<float>(d.one_in(2) ? -v : v);
}

constexpr int kLargestCount = 32767;

// Binary exponents of the values whose last bit the frame layout shows:
// from 2^10, where a float's step is about 0.0001, to 2^24, above which
// floats are whole numbers.
constexpr int kVisibleExponentLow = 11;
constexpr int kVisibleExponentHigh = 24;

// Where a tiny source begins, in powers of two below the target: from
// these to ten more.
const int kTinyShifts[] = {20, 44, 54, 54, 65, 80, 103, 120};

// A source that makes the extended sum itself a tie: some frame k of a
// morph from 0 to `c2` over `n` lands exactly halfway between two floats,
// and a source of one unit of the 65th bit below that frame's leading bit
// (three units, now and then) puts the exact sum halfway between two
// extended values too. Ties to even there keep the float tie; rounding
// the other way, or keeping the tiny source (quad, exact), would not.
// Returns false when no frame of this morph is a float tie.
bool extended_tie_source(float c2, int n, Draw& d, float* c1) {
  // The difference is c2 itself, the tiny source being far below its last
  // bit; in double, k × increment is exact (at most 39 bits).
  const double inc = static_cast<float>(std::fabs(static_cast<double>(c2)) / n);
  for (int k = 1; k < n; ++k) {
    int e = 0;
    const double p = k * inc;
    std::frexp(p, &e);  // p in [2^(e-1), 2^e)
    const double in_float_steps = std::ldexp(p, 24 - e);
    if (in_float_steps - std::floor(in_float_steps) != 0.5) continue;
    const float units = d.one_in(4) ? 3.0f : 1.0f;
    *c1 = std::copysign(std::ldexp(units, e - 1 - 64), c2);
    return *c1 != 0.0f && std::isfinite(*c1);
  }
  return false;
}

// A pair whose in-between frames land on or near a last-bit tie: a target
// of few digits against a source of 0, −0, an equal value, a short
// decimal, a few subnormal steps, an extended tie, or one smaller by 2^20
// to 2^130, so that the sum keeps or loses the tiny source at the bit where
// double, extended and wider formats part; `n` is the frame count.
Pair tie_pair(Draw& d, int n) {
  float c2 = short_decimal(d, d.range(1, 4));
  float c1;
  switch (d.below(8)) {
    case 0:
      c1 = 0.0f;
      break;
    case 1:
      c1 = -0.0f;
      break;
    case 2:
      c1 = c2;
      break;
    case 3:
      c1 = short_decimal(d, 2);
      break;
    case 4:
      c1 = bits_float(d.below(64) | (d.one_in(2) ? 0x80000000u : 0u));
      break;  // a few subnormal units
    case 5:
      if (!extended_tie_source(c2, n, d, &c1)) c1 = 0.0f;
      break;
    default: {
      // Smaller by 2^54 to 2^64, the source is kept by extended arithmetic
      // and lost in double; by 2^65 to 2^113, kept only by quad. A power of
      // two there can make the extended sum itself a tie.
      const int shift = d.pick(kTinyShifts) + d.range(0, 10);
      const float scale = d.one_in(2) ? 1.0f + static_cast<float>(d.below(1000)) / 1000.0f : 1.0f;
      int e = 0;
      std::frexp(c2, &e);
      const float tiny =
          scale == 1.0f ? std::ldexp(1.0f, e - shift) : std::ldexp(c2 * scale, -shift);
      c1 = d.one_in(3) ? -tiny : tiny;
      break;
    }
  }
  if (d.one_in(2)) std::swap(c1, c2);
  // Frames show four decimals, so a last bit shows only where a float's
  // step is near 0.0001 or larger: most pairs are moved up there by a
  // power of two, which keeps their ties.
  if (!d.one_in(3)) {
    const float top = std::fmax(std::fabs(c1), std::fabs(c2));
    int e = 0;
    std::frexp(top, &e);
    const int s = d.range(kVisibleExponentLow, kVisibleExponentHigh) - e;
    if (top > 0 && std::ldexp(std::ldexp(c1, s), -s) == c1 &&
        std::ldexp(std::ldexp(c2, s), -s) == c2) {
      c1 = std::ldexp(c1, s);
      c2 = std::ldexp(c2, s);
    }
  }
  return {c1, c2};
}

// A pair of any magnitudes, from the tests' generator of hard floats.
Pair float_pair(Draw& d) {
  for (;;) {
    const float c1 = d.floats().any();
    const float c2 = d.floats().partner(c1);
    if (morphable(c1, c2)) return {c1, c2};
  }
}

// The morph's worked examples: the frames where the extended format, and
// not double, quad or exact arithmetic, decides the last bit.
struct Example {
  float c1, c2;
  int n;
};
const Example kExamples[] = {
    {2.5f, -1.5f, 4},
    {0.0f, 1.0f, 3},
    {1.0f, 0.0f, 3},
    {0.0f, 1.0f, 25},
    {1.0e-20f, 1.0f, 25},
    {1.0e-25f, 1.0f, 25},
    {-0.0f, 0.0f, 5},
    {-0.0f, -0.0f, 5},
    {13 * 1.40129846e-45f, 0.0f, 8},  // a subnormal increment that would overshoot
    {0.0f, 577.3f, 9},                // frame 9 is the target, never c1 + 9 × increment
    {0.1f, 0.7f, 1},
};

// Separators between numbers: mostly what real files have, sometimes the
// rarer whitespace the format allows. (A carriage return alone is no
// separator: the reader drops it, and the numbers on either side join.)
const char* const kSeparators[] = {" ",  " ",    " ",     "\n", "\r\n", "\t",
                                   "  ", "\n\n", " \r\n", "\v", "\f"};

enum class Layout { kFrame, kOneLine, kOnePerLine, kMixed, kCrLf };

// The numbers as an object file's text, in one of the layouts. kFrame is
// the frame files' own (three per line, an empty line after each nine).
std::string object_text(const std::vector<std::string>& numbers, Layout layout, Draw& d) {
  std::string s;
  for (size_t i = 0; i < numbers.size(); ++i) {
    s += numbers[i];
    switch (layout) {
      case Layout::kFrame:
        s += i % 9 == 8 ? "\n\n" : i % 3 == 2 ? "\n" : " ";
        break;
      case Layout::kOneLine:
        s += " ";
        break;
      case Layout::kOnePerLine:
        s += "\n";
        break;
      case Layout::kMixed:
        s += d.pick(kSeparators);
        break;
      case Layout::kCrLf:
        s += i % 3 == 2 ? "\r\n" : " ";
        break;
    }
  }
  return s;
}

Layout any_layout(Draw& d) {
  const Layout layouts[] = {Layout::kFrame,      Layout::kFrame, Layout::kOneLine,
                            Layout::kOnePerLine, Layout::kMixed, Layout::kCrLf};
  return d.pick(layouts);
}

std::vector<std::string> float_texts(const std::vector<float>& values) {
  std::vector<std::string> out;
  for (float v : values) out.push_back(float_text(v));
  return out;
}

// The answers to the four questions, between separators of the kinds the
// questions skip.
std::string answers(Draw& d, const std::string& obj1, const std::string& obj2,
                    const std::string& output, const std::string& count) {
  const char* const between[] = {" ", " ", "\n", "\n", "\r\n", "\t", "\n\n", " \n "};
  const char* const ends[] = {"\n", "\n", "\r\n", "", " \n"};
  return obj1 + d.pick(between) + obj2 + d.pick(between) + output + d.pick(between) + count +
         d.pick(ends);
}

class CaseSet {
 public:
  explicit CaseSet(uint64_t seed) : d_(seed) {}

  std::vector<Case> take() { return std::move(cases_); }

  // Adds a case of kind `kind` and returns it for filling in.
  Case& add(const std::string& kind) {
    int& count = counts_[kind];
    char number[16];
    std::snprintf(number, sizeof number, "-%03d", ++count);
    cases_.push_back(Case{kind + number, {}, std::string()});
    return cases_.back();
  }

  static void file(Case& c, const std::string& path, const std::string& bytes) {
    c.entries.push_back({CaseEntry::Kind::kFile, path, bytes});
  }

  // A morph of two objects a.raw and b.raw into frames "m..." over `n`.
  void morph(const std::string& kind, const std::string& a, const std::string& b,
             const std::string& n) {
    Case& c = add(kind);
    file(c, "a.raw", a);
    file(c, "b.raw", b);
    c.answers = answers(d_, "a.raw", "b.raw", "m", n);
  }

  // The two sides of `pairs` as object texts.
  void morph_pairs(const std::string& kind, const std::vector<Pair>& pairs, int n) {
    std::vector<float> a, b;
    for (const Pair& p : pairs) {
      a.push_back(p.c1);
      b.push_back(p.c2);
    }
    morph(kind, object_text(float_texts(a), any_layout(d_), d_),
          object_text(float_texts(b), any_layout(d_), d_), std::to_string(n));
  }

  void examples();
  void ties(int cases);
  void floats(int cases);
  void number_forms(int cases);
  void carriage_returns(int cases);
  void ctrl_z(int cases);
  void partial_triangles(int cases);
  void unequal_objects(int cases);
  void deep_errors(int cases);
  void frame_counts();
  void names();
  void answer_streams();
  void large_objects(int cases);

 private:
  std::vector<Pair> tie_pairs(int triangles, int n) {
    std::vector<Pair> out;
    for (int i = 0; i < 9 * triangles; ++i) out.push_back(tie_pair(d_, n));
    return out;
  }
  // A plain object of `triangles` short decimals.
  std::string plain_object(int triangles, Layout layout) {
    std::vector<std::string> numbers;
    for (int i = 0; i < 9 * triangles; ++i)
      numbers.push_back(float_text(short_decimal(d_, d_.range(1, 7))));
    return object_text(numbers, layout, d_);
  }

  Draw d_;
  std::vector<Case> cases_;
  std::map<std::string, int> counts_;
};

// Each worked example on all nine coordinates: as it is, scaled by powers
// of two (which keep its ties), negated, and the other way round.
void CaseSet::examples() {
  const int scales[] = {0, 0, 3, -7, 19, -40, 60, -100, 100};
  for (const Example& e : kExamples) {
    for (bool backwards : {false, true}) {
      std::vector<Pair> pairs;
      for (int t = 0; t < 3; ++t) {
        for (int i = 0; i < 9; ++i) {
          const int s = scales[i];
          float c1 = std::ldexp(e.c1, s), c2 = std::ldexp(e.c2, s);
          // Only scalings that keep both values exactly.
          if (std::ldexp(c1, -s) != e.c1 || std::ldexp(c2, -s) != e.c2 || !morphable(c1, c2)) {
            c1 = e.c1;
            c2 = e.c2;
          }
          if (t == 1) {
            c1 = -c1;
            c2 = -c2;
          }
          if (backwards) std::swap(c1, c2);
          pairs.push_back({c1, c2});
        }
      }
      if (!backwards || float_bits(e.c1) != float_bits(e.c2)) morph_pairs("example", pairs, e.n);
    }
  }
}

void CaseSet::ties(int cases) {
  for (int i = 0; i < cases; ++i) {
    const int n = d_.one_in(5) ? d_.range(41, 1000) : d_.range(2, 40);
    morph_pairs("ties", tie_pairs(d_.range(1, 4), n), n);
  }
}

void CaseSet::floats(int cases) {
  for (int i = 0; i < cases; ++i) {
    std::vector<Pair> pairs;
    for (int k = 9 * d_.range(1, 12); k > 0; --k) pairs.push_back(float_pair(d_));
    morph_pairs("floats", pairs, d_.range(1, 48));
  }
}

// Texts of one value in the forms the reader takes: signs, points at
// either end, leading and trailing zeros, exponents of both cases, long
// and exact expansions, and texts that sit on or next to a decimal halfway
// point between two floats.
void CaseSet::number_forms(int cases) {
  static const char* const kHardTexts[] = {
      "16777217",
      "16777219",
      "1.000000059604644775390625",
      "1.0000000596046447753906250000001",
      "0.000000000000000000000000000000000000011754943508222875",
      "123456789012345678901234567890",
      "7.006492321624085e-46",
      "7.0064923216240854e-46",
      "1e-45",
      "-1e-50",
      "1e-50",
      "0e999999999",
      "-0.000e-7",
      "3.4028235e38",
      "-3.40282356e38",
      "00000000000000000000000000000000012.5",
      "0.00000000000000000000000000000000000000000000000000000000000000001e60",
      "1.5-2.25",
      "1-2+3",
      "+7",
      "5.",
      ".5",
      "-.5",
      "+.5e+1",
      "1E-2",
      "2.5e+01",
      "9999999.9999999",
      "0.1234567",
      "1234567.1",
      "99999995",
      "0.30000001192092896",
      "4.9406564584124654e-324",
      "1e+00038",
  };
  for (int i = 0; i < cases; ++i) {
    const int triangles = d_.range(1, 6);
    std::string objects[2];
    for (std::string& text : objects) {
      for (int k = 0; k < 9 * triangles; ++k) {
        const float v = d_.one_in(2) ? short_decimal(d_, d_.range(1, 8)) : d_.floats().any();
        const bool moderate = std::fabs(v) < 1e15f;
        std::string t;
        switch (d_.below(10)) {
          case 0:
            t = d_.pick(kHardTexts);
            break;
          case 1:
            t = printed("%.9E", static_cast<double>(v));
            break;
          case 2:
            t = (std::signbit(v) ? "" : "+") + float_text(v);
            break;
          case 3:
            t = printed("%.120g", static_cast<double>(v));
            break;  // the exact expansion
          case 4:
            t = moderate ? printed("%.40f", static_cast<double>(v)) : float_text(v);
            break;
          case 5: {
            // Leading zeros, and the point at an end where the value allows.
            t = float_text(v);
            if (t.rfind("0.", 0) == 0)
              t.erase(0, 1);
            else if (t.find_first_of(".e") == std::string::npos)
              t += ".";
            if (d_.one_in(2) && !t.empty() && t[0] != '-') t = "000" + t;
            break;
          }
          case 6:
            t = printed("%.3e", static_cast<double>(v));
            break;
          default:
            t = float_text(v);
            break;
        }
        text += t + d_.pick(kSeparators);
      }
    }
    morph("forms", objects[0], objects[1], std::to_string(d_.range(1, 12)));
  }
}

// Carriage returns anywhere: at line ends, doubled, alone between numbers
// and inside them, where the reader drops them.
void CaseSet::carriage_returns(int cases) {
  for (int i = 0; i < cases; ++i) {
    std::string objects[2];
    for (std::string& text : objects) {
      const std::string plain = plain_object(d_.range(1, 30), Layout::kFrame);
      for (char ch : plain) {
        if (ch == '\n')
          text += d_.one_in(4) ? "\r\r\n" : "\r\n";
        else
          text += ch;
        if (d_.one_in(12)) text += '\r';
      }
      if (d_.one_in(3)) text = "\r" + text;
    }
    morph("crlf", objects[0], objects[1], std::to_string(d_.range(1, 9)));
  }
}

// A Ctrl-Z byte ends the data: inside a number, between triangles, at the
// start, before garbage the reader must never see, and in a large object
// next to the reader's block boundary.
void CaseSet::ctrl_z(int cases) {
  const char* const kAfter[] = {"", "19 20 21", "garbage \x80\xFF", "\x1A\x1A", "1e39 x"};
  for (int i = 0; i < cases; ++i) {
    std::string objects[2];
    for (std::string& text : objects) {
      text = plain_object(i % 4 == 3 ? 1800 : d_.range(0, 6), any_layout(d_));
      if (d_.one_in(3) && i % 4 != 3) continue;  // this one ends plainly
      size_t at = text.empty() ? 0 : d_.below(static_cast<uint32_t>(text.size() + 1));
      if (i % 4 == 3 && text.size() > kStreamBlock + 64) at = kStreamBlock - 32 + d_.below(64);
      text = text.substr(0, at) + "\x1A" + d_.pick(kAfter) + text.substr(at);
    }
    morph("ctrlz", objects[0], objects[1], std::to_string(d_.range(0, 5)));
  }
}

// Counts of numbers that are not whole triangles: the missing coordinates
// keep the values of the triangle before.
void CaseSet::partial_triangles(int cases) {
  for (int i = 0; i < cases; ++i) {
    std::string objects[2];
    for (std::string& text : objects) {
      int count = 9 * d_.range(0, 3) + d_.range(1, 8);
      if (d_.one_in(3)) count = 9 * d_.range(1, 3);  // the other side whole
      std::vector<std::string> numbers;
      for (int k = 0; k < count; ++k) numbers.push_back(float_text(short_decimal(d_, 3)));
      text = object_text(numbers, any_layout(d_), d_);
      if (d_.one_in(2) && !text.empty()) text.pop_back();  // no final separator
    }
    morph("partial", objects[0], objects[1], std::to_string(d_.range(1, 6)));
  }
}

// Objects of unequal size, among them empty ones and ones of whitespace.
void CaseSet::unequal_objects(int cases) {
  const char* const kEmpty[] = {"", " \n\t\n", "\r\n",
                                "\x1A"
                                "1 2 3"};
  for (int i = 0; i < cases; ++i) {
    std::string objects[2];
    for (std::string& text : objects) {
      text = d_.one_in(4) ? std::string(d_.pick(kEmpty))
                          : plain_object(d_.range(1, 40), any_layout(d_));
    }
    morph("unequal", objects[0], objects[1], std::to_string(d_.range(0, 7)));
  }
}

// Bad content late in one object, or in both (object 1's is met first in
// a pass), with complete frames or none before it: the message, its line,
// and which frames stay must agree. Some errors sit across the reader's
// 64 KiB block boundary, some are pairs too far apart to morph.
void CaseSet::deep_errors(int cases) {
  const std::string long_digits(5000, '7');
  const std::string bad[] = {
      "x",           "1,5",   "inf",     "nan",       "-",
      ".",           "1e",    "1e+",     "\x80",      std::string(1, '\0'),
      "caf\xC3\xA9", "1e39",  "-3.5e38", long_digits, "1e99999999999999999999",
      "--1",         "1.2.3", "0x10",    "\x1B[2J"};
  for (int i = 0; i < cases; ++i) {
    const int triangles = d_.range(800, 2400);
    std::vector<std::string> numbers[2];
    for (std::vector<std::string>& side : numbers) {
      for (int k = 0; k < 9 * triangles; ++k)
        side.push_back(float_text(short_decimal(d_, d_.range(1, 7))));
    }
    if (i % 5 == 4) {
      // The same coordinate of one late pair, too far apart to morph.
      const size_t at =
          numbers[0].size() / 2 + d_.below(static_cast<uint32_t>(numbers[0].size() / 2));
      numbers[0][at] = "3e38";
      numbers[1][at] = "-3.1e38";
      morph("error", object_text(numbers[0], any_layout(d_), d_),
            object_text(numbers[1], any_layout(d_), d_), std::to_string(d_.range(1, 3)));
      continue;
    }
    const int where = d_.range(0, 2);  // object 1, object 2, both
    std::string objects[2];
    for (int k = 0; k < 2; ++k) {
      std::string& text = objects[k];
      text = object_text(numbers[k], any_layout(d_), d_);
      if (where != 2 && where != k) continue;
      size_t at = text.size() / 2 + d_.below(static_cast<uint32_t>(text.size() / 2));
      if (i % 3 == 0 && text.size() > kStreamBlock + 16) at = kStreamBlock - 4 + d_.below(8);
      while (at > 0 && text[at - 1] != ' ' && text[at - 1] != '\n')
        --at;  // at the start of a number
      text.insert(at, d_.pick(bad) + " ");
    }
    morph("error", objects[0], objects[1], std::to_string(d_.range(1, 3)));
  }
}

// Frame counts at and past the edges, in the forms the question takes.
void CaseSet::frame_counts() {
  const char* const kCounts[] = {"0",      "1",      "-1",
                                 "-32768", "32768",  "-32769",
                                 "40000",  "-40000", "99999999999999999999",
                                 "+5",     "007",    "-007",
                                 "abc",    "5x",     "-",
                                 "+",      "1e3",    "3.7",
                                 "2000",   "12345",  "-0",
                                 "+0"};
  for (const char* count : kCounts) {
    Case& c = add("count");
    file(c, "a.raw", plain_object(1, Layout::kFrame));
    file(c, "b.raw", plain_object(2, Layout::kFrame));
    c.answers = answers(d_, "a.raw", "b.raw", "n", count);
  }
  // The largest count, on one triangle of ties: every frame number the
  // loop can reach, with five-digit names.
  morph_pairs("count", tie_pairs(1, kLargestCount), kLargestCount);
}

// Output and object names: cut at six characters (not bytes), in a
// folder, in a missing folder, naming an object or a link to one, a frame
// that is a folder, objects that are missing or folders, names too long
// for the question or for the system, and names with control bytes and
// bytes that are not UTF-8, which messages must show escaped.
void CaseSet::names() {
  const std::string obj = plain_object(2, Layout::kFrame);
  const std::string long_name(4095, 'q'), too_long(4096, 'q'), long_component(300, 'r');
  struct Named {
    const char *obj1, *obj2;
    std::string output;
    const char* count;
  };
  const Named named[] = {
      {"a.raw", "b.raw", "spheres", "2"},
      {"a.raw", "b.raw",
       "gr\xC3\xB6\xC3\x9F"
       "eXY",
       "2"},
      {"a.raw", "b.raw", "sub/frames", "2"},
      {"a.raw", "b.raw", "no/m", "2"},  // no folder "no"
      {"m002.raw", "b.raw", "m", "3"},
      {"a.raw", "m002.raw", "m", "3"},
      {"a.raw", "link.raw", "m", "3"},
      {"a.raw", "m002.raw", "m", "1"},  // frame 2 is never written
      {"a.raw", "b.raw", "f", "4"},     // f002.raw is a folder
      {"missing.raw", "b.raw", "m", "2"},
      {"a.raw", "missing.raw", "m", "2"},
      {"sub", "b.raw", "m", "2"},
      {"a.raw", "sub", "m", "2"},
      {"a.raw", "b.raw", long_name, "1"},
      {"a.raw", "b.raw", too_long, "1"},
      {long_component.c_str(), "b.raw", "m", "1"},
      {"a.raw", "b.raw", "c\x01\x7F\xFF\x1B[1m", "1"},
      {"bad\x02\xC3name.raw", "b.raw", "m", "1"},
  };
  for (const Named& n : named) {
    Case& c = add("names");
    file(c, "a.raw", obj);
    file(c, "b.raw", plain_object(3, Layout::kFrame));
    file(c, "m002.raw", obj);
    file(c, "bad\x02\xC3name.raw", "1 2 3 4 5 6 7 8 x\n");
    c.entries.push_back({CaseEntry::Kind::kFolder, "sub", ""});
    c.entries.push_back({CaseEntry::Kind::kFolder, "f002.raw", ""});
    c.entries.push_back({CaseEntry::Kind::kLink, "link.raw", "m002.raw"});
    c.answers = answers(d_, n.obj1, n.obj2, n.output, n.count);
  }
  Case& c = add("names");  // an object name too long for the question
  file(c, "a.raw", obj);
  c.answers = too_long + " a.raw m 1\n";
}

// Answers as a pipe may bring them: with empty lines, tabs and vertical
// tabs, CR LF, extra words, and ending before all four are given.
void CaseSet::answer_streams() {
  const char* const kStreams[] = {
      "",
      "\n\n\n",
      "a.raw",
      "a.raw b.raw",
      "a.raw b.raw m",
      "a.raw\n\nb.raw\n\n\nm\n\n4\n",
      "a.raw\tb.raw\vm\f3",
      "a.raw\r\nb.raw\r\nm\r\n3\r\n",
      "  a.raw   b.raw  m  3  extra words\n",
      "a.raw b.raw m 3 a.raw b.raw m 5\n",
      "a.raw b.raw m\n",
      "a.raw b.raw m x3\n",
      "a.raw b.raw m -\n",
  };
  for (const char* stream : kStreams) {
    Case& c = add("answers");
    file(c, "a.raw", plain_object(2, Layout::kFrame));
    file(c, "b.raw", plain_object(2, Layout::kFrame));
    c.answers = stream;
  }
}

// Objects of thousands of triangles in the plain layouts of real files,
// so that numbers cross the reader's blocks at every offset.
void CaseSet::large_objects(int cases) {
  for (int i = 0; i < cases; ++i) {
    const int triangles = d_.range(1500, 4000);
    morph("large", plain_object(triangles, any_layout(d_)),
          plain_object(triangles - d_.range(0, 50), any_layout(d_)),
          std::to_string(d_.range(1, 4)));
  }
}

}  // namespace

std::vector<Case> make_case_set(uint64_t seed) {
  CaseSet set(seed);
  set.examples();
  set.ties(70);
  set.floats(40);
  set.number_forms(25);
  set.carriage_returns(10);
  set.ctrl_z(12);
  set.partial_triangles(15);
  set.unequal_objects(15);
  set.deep_errors(20);
  set.frame_counts();
  set.names();
  set.answer_streams();
  set.large_objects(6);
  return set.take();
}

}  // namespace tweenoid
