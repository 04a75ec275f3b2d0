#include "geometry/triangle_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "support/float_bits.h"
#include "support/object_text.h"
#include "platform/compiler_test_helper.h"
#include "platform/text_stream_test_helper.h"
#include "platform/vector_text.h"

namespace tweenoid {
namespace {

using Nine = std::array<float, 9>;

// Reads one object pass by pass until its indicator is set, the way the
// frame loop drives it; returns the nine coordinates after each pass.
std::vector<Nine> passes(const std::string& text, size_t chunk = kStreamBlock) {
  auto in = reader_from_memory(text, "obj.raw", chunk);
  Nine v{};
  std::vector<Nine> out;
  while (!in->eof() && out.size() < 10000000) {
    read_triangle_numbers(*in, v.data(), nullptr);
    out.push_back(v);
  }
  EXPECT_EQ(in->failure(), TextReader::Failure::kNone) << in->failure_what();
  return out;
}

const Nine kT1 = {1, 2, 3, 4, 5, 6, 7, 8, 9};
const Nine kT2 = {10, 11, 12, 13, 14, 15, 16, 17, 18};

struct ReadCase {
  const char* name;
  std::string text;
  std::vector<Nine> want;
};

TEST(ReadTriangleNumbersTest, PassesAndEndOfFile) {
  const std::string one = "1 2 3\n4 5 6\n7 8 9\n";
  const std::string two = "1 2 3\n4 5 6\n7 8 9\n\n10 11 12\n13 14 15\n16 17 18\n\n";
  const ReadCase cases[] = {
      {"no final line break", "1 2 3 4 5 6 7 8 9", {kT1}},
      {"one line break", one, {kT1}},
      {"blank lines and blanks trail", one + "\n\n  \t\n", {kT1}},
      {"CR LF line ends", "1 2 3\r\n4 5 6\r\n7 8 9\r\n\r\n", {kT1}},
      {"two triangles", two, {kT1, kT2}},
      {"one number per line", "1\n2\n3\n4\n5\n6\n7\n8\n9\n", {kT1}},
      {"two triangles on a line", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18\n", {kT1, kT2}},
      {"13 numbers", "1 2 3 4 5 6 7 8 9\n10 11 12 13\n", {kT1, {10, 11, 12, 13, 5, 6, 7, 8, 9}}},
      {"glued signs", "1-2+3 4-5 6 7 8-9", {{1, -2, 3, 4, -5, 6, 7, 8, -9}}},
      {"forms of numbers",
       "5 5. .5 0.50 005 +7 1e2 1E-2 -2.5e+1",
       {{5, 5, 0.5f, 0.5f, 5, 7, 100, 0.01f, -25}}},
      {"Ctrl-Z after the second of three",
       two + "\x1A"
             "19 20 21 22 23 24 25 26 27\n",
       {kT1, kT2}},
      {"empty", "", {Nine{}}},
      {"blank", " \n\t\n\r\n", {Nine{}}},
  };
  for (const ReadCase& c : cases) {
    for (size_t chunk : {size_t{1}, size_t{7}, kStreamBlock}) {
      EXPECT_EQ(passes(c.text, chunk), c.want) << c.name << ", chunks of " << chunk;
    }
  }
}

TEST(ReadTriangleNumbersTest, NearestFloatAndSignedZeros) {
  struct Case {
    const char* text;
    float want;
  } cases[] = {
      {"0.1", 0.1f},
      {"-0", -0.0f},
      {"-1e-50", -0.0f},
      {"1e-50", 0.0f},
      {"0e999999999", 0.0f},
      {"-0.000e-7", -0.0f},
      {"1e-45", 1.40129846e-45f},
      {"3.4028235e38", 3.40282347e38f},
      {"3.40282356e38", 3.40282347e38f},  // below the overflow threshold
      {"16777217", 16777216.0f},          // exactly halfway: to even
      {"16777219", 16777220.0f},
      {"1.000000059604644775390625", 1.0f},                // halfway
      {"1.0000000596046447753906250000001", 1.00000012f},  // just above
      {"0.000000000000000000000000000000000000011754943508222875", 1.17549435e-38f},
      {"123456789012345678901234567890", 1.23456789e29f},
      {"7.006492321624085e-46", 0.0f},  // just below half the smallest subnormal
      {"7.0064923216240854e-46", 1.40129846e-45f},
  };
  for (const Case& c : cases) {
    const auto got = passes(std::string(c.text) + " 0 0 0 0 0 0 0 0");
    ASSERT_EQ(got.size(), 1u) << c.text;
    EXPECT_EQ(float_bits(got[0][0]), float_bits(c.want)) << c.text << " gave " << got[0][0];
  }
}

// The reader's own conversion against the C library's strtof, which rounds
// correctly, on many numbers with the digit counts and exponents of real
// files and of the edges.
TEST(ReadTriangleNumbersTest, AgreesWithStrtofOnRandomNumbers) {
  std::mt19937_64 rng(99);
  std::string text;
  std::vector<float> want;
  for (int i = 0; i < 300000; ++i) {
    std::string t = (rng() & 1) ? "-" : "";
    const int int_digits = static_cast<int>(rng() % 12);
    const int frac_digits = static_cast<int>(rng() % 20);
    for (int k = 0; k < int_digits; ++k) t.push_back(static_cast<char>('0' + rng() % 10));
    if (int_digits == 0 || frac_digits > 0) t.push_back('.');
    for (int k = 0; k < frac_digits; ++k) t.push_back(static_cast<char>('0' + rng() % 10));
    if (int_digits == 0 && frac_digits == 0) t.push_back('7');
    if (rng() % 3 == 0) t += "e" + std::to_string(static_cast<int>(rng() % 90) - 55);
    const float f = std::strtof(t.c_str(), nullptr);
    if (!std::isfinite(f)) continue;
    text += t + "\n";
    want.push_back(f);
  }
  while (want.size() % 9 != 0) {
    text += "0\n";
    want.push_back(0.0f);
  }
  const auto got = passes(text);
  ASSERT_EQ(got.size(), want.size() / 9);
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(float_bits(got[i / 9][i % 9]), float_bits(want[i])) << "number " << i;
  }
}

struct BadCase {
  std::string text;
  uint64_t line;
  const char* what;
};

TEST(ReadTriangleNumbersTest, BadContentIsAnErrorWithLineAndText) {
  const std::string long_word(100, 'q');
  const std::string long_number(5000, '1');
  const BadCase cases[] = {
      {"1 2 x", 1, "not a number: \"x\""},
      {"1\n2\n3,5\n", 3, "not a number: \",5\""},
      {"+ 1", 1, "not a number: \"+\""},
      {"-.", 1, "not a number: \"-.\""},
      {".", 1, "not a number: \".\""},
      {"1 1e", 1, "not a number: \"1e\""},
      {"\n\n1e+ 3", 3, "not a number: \"1e+\""},
      {"1.5E-x", 1, "not a number: \"1.5E-x\""},
      {"inf", 1, "not a number: \"inf\""},
      {"-nan", 1, "not a number: \"-nan\""},
      {"caf\xC3\xA9", 1, "not a number: \"caf\\xC3\\xA9\""},
      {std::string("1 \0 2", 5), 1, "not a number: \"\\x00\""},
      {"1e39", 1, "value out of range: \"1e39\""},
      {"\n-3.5e38", 2, "value out of range: \"-3.5e38\""},
      {"1 2 3 4 5 6 7 8 9\n1e99999999999999999999", 2,
       "value out of range: \"1e99999999999999999999\""},
  };
  for (const BadCase& c : cases) {
    const std::string& text = c.text;
    auto in = reader_from_memory(text, "obj.raw", 3);
    float v[9] = {};
    for (int pass = 0; pass < 5 && !in->eof(); ++pass) read_triangle_numbers(*in, v, nullptr);
    ASSERT_EQ(in->failure(), TextReader::Failure::kContent) << text;
    EXPECT_TRUE(in->eof());
    EXPECT_EQ(in->failure_line(), c.line) << text;
    EXPECT_EQ(in->failure_what(), c.what) << text;
  }
  for (const std::string& text : {long_word, long_number}) {
    auto in = reader_from_memory(text, "obj.raw");
    float v[9] = {};
    read_triangle_numbers(*in, v, nullptr);
    ASSERT_EQ(in->failure(), TextReader::Failure::kContent);
    EXPECT_LT(in->failure_what().size(), 80u) << in->failure_what();
    EXPECT_NE(in->failure_what().find("...\""), std::string::npos) << in->failure_what();
  }
  auto in = reader_from_memory("\n\nabc", "dir/obj.raw");
  float v[9] = {};
  read_triangle_numbers(*in, v, nullptr);
  EXPECT_EQ(describe_content_error(*in), "dir/obj.raw:3: not a number: \"abc\"");
}

TEST(ReadTriangleNumbersTest, MeshFilesAreToldApart) {
  struct Case {
    const char* head;
    bool mesh;
  } cases[] = {
      {"# Blender 3.4.1\nmtllib x.mtl\n", true},
      {"\n  v 1.0 2.0 3.0\n", true},
      {"o Cube\n", true},
      {"mtllib cube.mtl\n", true},
      {"solid cube\n  facet", true},
      {"ply\nformat ascii 1.0\n", true},
      {"1 2 3 4 5 6 7 8 9\n", false},
      {"vertex 1 2 3", false},
      {"plywood", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(looks_like_mesh_file(c.head), c.mesh) << c.head;
}

// Every number of a text as the stream reader reads it, up to its first
// bad number, with that number's line and message.
struct Numbers {
  std::vector<uint32_t> bits;
  bool bad = false;
  uint64_t line = 0;
  std::string what;
};

Numbers read_all(const std::string& text) {
  auto in = reader_from_memory(text, "obj.raw", 7);
  Numbers out;
  float v[9];
  while (!in->eof()) {
    const int n = read_triangle_numbers(*in, v, nullptr);
    for (int i = 0; i < n; ++i) out.bits.push_back(float_bits(v[i]));
    if (n < 9) break;
  }
  if (in->failure() == TextReader::Failure::kContent) {
    out.bad = true;
    out.line = in->failure_line();
    out.what = in->failure_what();
  }
  return out;
}

// The same through parse_numbers, the text padded as it must be.
Numbers parse_all(const std::string& text) {
  std::string padded = text + std::string(kParsePadding, ' ');
  std::vector<float> v(numbers_in_text_max(text.size()));
  const ParsedText r = parse_numbers(padded.data(), text.size(), v.data());
  Numbers out;
  for (size_t i = 0; i < r.count; ++i) out.bits.push_back(float_bits(v[i]));
  if (r.bad) {
    out.bad = true;
    out.line =
        1 + static_cast<uint64_t>(std::count(text.begin(), text.begin() + r.bad_offset, '\n'));
    out.what = r.what;
  }
  return out;
}

TEST(ParseNumbersTest, AgreesWithTheReaderOnEveryText) {
  std::vector<std::string> texts = {
      "",
      "   \n\t ",
      "1 2 3 4 5 6 7 8 9",
      "1-2+3 4-5 6 7 8-9\n",
      "5 5. .5 0.50 005 +7 1e2 1E-2 -2.5e+1 -0 +0 -0.0000",
      "1.5-2.25.5.5",
      "12345678.1234567 0.000000001234 1234567890123456789012 3.4028235e38 1e-46 -1e-50",
      "1 2 3,5\n4",
      "\n\n1e+ 3",
      "1.5E-x",
      "caf\xC3\xA9",
      std::string("1 \0 2", 5),
      "1e39",
      "\n-3.5e38",
      std::string(5000, '1'),
      "9 " + std::string(100, 'q'),
      "-5.491485 7.643691 8.895918\n\n-6.378574 3.435188 -6.382729\n",
  };
  // Random texts of real and odd numbers, with a bad word now and then.
  std::mt19937 rng(31);
  const char* const kWords[] = {"-", ".", "e", "1e", "x", "+-1", "1..2", "--3", "0x1"};
  for (int t = 0; t < 3000; ++t) {
    std::string text;
    const int count = static_cast<int>(rng() % (t % 2 ? 40 : 400));
    for (int i = 0; i < count; ++i) {
      switch (rng() % 10) {
        case 0:
          text += std::to_string(static_cast<int>(rng() % 2000000) - 1000000);
          break;
        case 1: {
          char buf[32];
          std::snprintf(buf, sizeof buf, "%.9g",
                        std::ldexp(static_cast<double>(rng()), -static_cast<int>(rng() % 200)));
          text += buf;
          break;
        }
        case 2:
          if (rng() % 8 == 0) text += kWords[rng() % (sizeof kWords / sizeof *kWords)];
          break;
        default: {
          char buf[32];
          std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(rng() % 8),
                        (static_cast<double>(rng() % 20000000) - 1e7) / 1e6);
          text += buf;
          break;
        }
      }
      text += " \n\t"[rng() % 3];
      if (rng() % 4 == 0) text += ' ';
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    const Numbers want = read_all(text), got = parse_all(text);
    ASSERT_EQ(got.bits, want.bits) << text;
    ASSERT_EQ(got.bad, want.bad) << text;
    EXPECT_EQ(got.line, want.line) << text;
    EXPECT_EQ(got.what, want.what) << text;
  }
}

// read_triangle_pair over two objects, pass by pass as the frame loop runs
// it, the triangles kept from one pass to the next.
struct PairPasses {
  std::vector<Nine> source, target;
};

PairPasses pair_passes(const std::string& a, const std::string& b) {
  auto obj1 = reader_from_memory(a, "a.raw");
  auto obj2 = reader_from_memory(b, "b.raw");
  PairPasses out;
  Nine c1{}, c2{};
  while ((!obj1->eof() || !obj2->eof()) && out.source.size() < 100) {
    read_triangle_pair(*obj1, *obj2, c1.data(), c2.data());
    out.source.push_back(c1);
    out.target.push_back(c2);
  }
  return out;
}

TEST(ReadTriangleTest, TheShorterObjectGoesToTheOrigin) {
  const std::string two = object_text(2, 1), five = object_text(5, 101);
  const PairPasses fwd = pair_passes(two, five);
  ASSERT_EQ(fwd.source.size(), 5u);
  EXPECT_EQ(fwd.source[1], kT2);
  for (size_t p = 2; p < 5; ++p) {
    for (float c : fwd.source[p]) EXPECT_EQ(float_bits(c), 0u) << "pass " << p;  // positive zero
    EXPECT_EQ(fwd.target[p][0], static_cast<float>(101 + 9 * p));
  }
  const PairPasses back = pair_passes(five, two);
  ASSERT_EQ(back.target.size(), 5u);
  for (size_t p = 2; p < 5; ++p) {
    for (float c : back.target[p]) EXPECT_EQ(float_bits(c), 0u) << "pass " << p;
  }
  const PairPasses with_empty = pair_passes("", five);
  ASSERT_EQ(with_empty.source.size(), 5u);
  for (const Nine& s : with_empty.source) EXPECT_EQ(s, Nine{});
  EXPECT_EQ(pair_passes("", " \n").source.size(), 1u);
}

TEST(ReadTriangleTest, RefusesPairsWhoseDifferenceOverflows) {
  Nine c1{}, c2{};
  auto obj1 = reader_from_memory("1 2 3 4 5 6 7 8 3e38\n", "a.raw");
  auto obj2 = reader_from_memory("1 2 3\n4 5 6\n7 8 -3e38\n", "b.raw");
  read_triangle_pair(*obj1, *obj2, c1.data(), c2.data());
  EXPECT_EQ(obj1->failure(), TextReader::Failure::kNone);
  ASSERT_EQ(obj2->failure(), TextReader::Failure::kContent);
  EXPECT_EQ(obj2->failure_line(), 3u);
  EXPECT_EQ(obj2->failure_what(), "value out of range: -3e+38 lies too far from 3e+38 of object 1");
  // Large values of one sign, or against the origin, are fine.
  auto obj3 = reader_from_memory("1 2 3 4 5 6 7 8 3.4e38\n", "a.raw");
  auto obj4 = reader_from_memory("1 2 3 4 5 6 7 8 3e38\n", "b.raw");
  read_triangle_pair(*obj3, *obj4, c1.data(), c2.data());
  EXPECT_EQ(obj4->failure(), TextReader::Failure::kNone);
}

std::string written(const Nine& v) {
  char text[kTriangleTextMax];
  return std::string(text, format_triangle(v.data(), text));
}

TEST(WriteTriangleTest, FrameLayout) {
  struct Case {
    Nine v;
    std::string want;
  } cases[] = {
      {{-1, 12.5f, 0, 0.25f, 100, -3.125f, 7, -0.5f, 1234.75f},
       "-1.0000 12.5000  0.0000\r\n 0.2500 100.0000 -3.1250\r\n 7.0000 -0.5000 1234.7500\r\n\r\n"},
      {{-0.0f, -0.00001f, 0.00001f, 0.03125f, 0.09375f, -0.03125f, 100, -10, 1e-40f},
       "-0.0000 -0.0000  0.0000\r\n 0.0312  0.0938 -0.0312\r\n100.0000 -10.0000  0.0000\r\n\r\n"},
      // The floats nearest 0.00005 and 999.99995 lie below the halfway
      // points, and 0.00015's above.
      {{1e20f, -16777216.0f, 8388607.5f, 0.00005f, 0.00015f, 2.5e-5f, 999.99995f, -0.99995f, 1},
       "100000002004087734272.0000 -16777216.0000 8388607.5000\r\n"
       " 0.0000  0.0002  0.0000\r\n999.9999 -0.9999  1.0000\r\n\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(written(c.v), c.want);
  EXPECT_EQ(written(cases[0].v).size(), 80u);
}

TEST(WriteTriangleTest, FormatterAgreesWithPrintf) {
  FloatGen gen(5);
  std::mt19937 rng(6);
  char mine[kCoordinateTextMax + 1], theirs[64];
  for (int i = 0; i < 3000000; ++i) {
    float v;
    switch (i % 3) {
      case 0:
        v = gen.any();
        break;
      case 1:
        v = std::ldexp(static_cast<float>(rng() & 0xFFFFFF), static_cast<int>(rng() % 50) - 44);
        break;
      default:
        v = static_cast<float>(static_cast<int32_t>(rng() % 200000000) - 100000000) / 10000.0f *
            0.5f;
        break;
    }
    if (std::fabs(v) > 1e9f) v = std::fmod(v, 1e9f);
    char* end = format_coordinate(v, mine);
    *end = '\0';
    std::snprintf(theirs, sizeof theirs, "%7.4f", static_cast<double>(v));
    ASSERT_STREQ(mine, theirs) << "bits " << std::hex << float_bits(v);
  }
}

// The frame layout as printf writes it.
std::string printed(const float* c) {
  std::string s;
  char buf[160];
  for (int v = 0; v < 3; ++v) {
    std::snprintf(buf, sizeof buf, "%7.4f %7.4f %7.4f\r\n", static_cast<double>(c[3 * v]),
                  static_cast<double>(c[3 * v + 1]), static_cast<double>(c[3 * v + 2]));
    s += buf;
  }
  return s + "\r\n";
}

// Values around the places where the narrow writer's arithmetic could slip:
// next to every halfway point of the fourth decimal, next to 10, at ties,
// negative zeros and values that round to zero, and wide ones.
float edge_value(std::mt19937& rng) {
  const float sign = rng() % 2 ? -1.0f : 1.0f;
  switch (rng() % 7) {
    case 0: {  // a halfway point of the fourth decimal, and the floats around it
      const double half = (static_cast<double>(rng() % 100000) + 0.5) / 10000.0;
      float f = static_cast<float>(half);
      for (int k = static_cast<int>(rng() % 5) - 2; k != 0; k += k > 0 ? -1 : 1)
        f = std::nextafter(f, k > 0 ? 20.0f : 0.0f);
      return sign * f;
    }
    case 1:  // x.9999 and next to 10
      return sign *
             std::nextafter(static_cast<float>(rng() % 10) + 0.99995f, rng() % 2 ? 20.0f : 0.0f);
    case 2:  // exact ties: multiples of 2^-5 and the like
      return sign * std::ldexp(static_cast<float>(rng() % 1000), -static_cast<int>(rng() % 12));
    case 3:
      return sign * static_cast<float>(rng() % 3) * 1e-5f;
    case 4:  // wide values in some fields
      return sign * static_cast<float>(rng() % 100000) / 7.0f;
    default:
      return sign * static_cast<float>(rng() % 100000000) / 1e7f;
  }
}

TEST(WriteTriangleTest, EveryWriterAgreesWithPrintf) {
  std::mt19937 rng(41);
  constexpr size_t kTriangles = 4096;
  std::vector<float> c(9 * kTriangles);
  for (int round = 0; round < 40; ++round) {
    // Mostly narrow triangles, so that whole groups of eight take the
    // vector writer, and now and then a wide field among them.
    for (size_t i = 0; i < c.size(); ++i) {
      c[i] = edge_value(rng);
      if (rng() % 50 != 0) c[i] = std::fmod(c[i], 9.99995f);
    }
    std::string want;
    for (size_t t = 0; t < kTriangles; ++t) want += printed(&c[9 * t]);
    std::string one;
    char text[kTriangleTextMax];
    for (size_t t = 0; t < kTriangles; ++t)
      one.append(text, static_cast<size_t>(format_triangle(&c[9 * t], text) - text));
    ASSERT_EQ(one, want);
    for (bool vector : {true, false}) {
      allow_vector_paths(vector);
      std::vector<char> out(TriangleText::room_for(kTriangles));
      const char* end = format_triangles(c.data(), kTriangles, out.data());
      allow_vector_paths(true);
      ASSERT_EQ(std::string(static_cast<const char*>(out.data()), end), want)
          << (vector ? "vector" : "plain");
    }
  }
  if (!vector_text_available()) GTEST_LOG_(INFO) << "no vector writer on this processor";
}

TEST(WriteTriangleTest, FramesReadBackAtFourDecimals) {
  FloatGen gen(8);
  for (int i = 0; i < 2000; ++i) {
    Nine v;
    for (float& c : v) c = std::fmod(gen.any(), 5000.0f);
    const std::string text = written(v);
    const auto back = passes(text);
    ASSERT_EQ(back.size(), 1u);
    for (size_t k = 0; k < 9; ++k) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(v[k]));
      EXPECT_EQ(float_bits(back[0][k]), float_bits(std::strtof(buf, nullptr))) << buf;
    }
  }
}

}  // namespace
}  // namespace tweenoid
