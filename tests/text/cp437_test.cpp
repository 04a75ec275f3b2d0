#include "text/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace tweenoid {
namespace {

TEST(Cp437Test, ToUtf8AndBack) {
  const struct {
    std::string cp437, utf8;
  } cases[] = {
      {"plain\r\n", "plain\r\n"},  // control bytes stay what they are
      {"\xFE \xE4 0.2\xE1", "\xE2\x96\xA0 \xCE\xA3 0.2\xC3\x9F"},  // ■ Σ ß
      {"gr\x94\xE1"
       "e",
       "gr\xC3\xB6\xC3\x9F"
       "e"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437_to_utf8(c.cp437), c.utf8);
    EXPECT_EQ(utf8_to_cp437(c.utf8), c.cp437);
  }
  // What the code page lacks, and what is not UTF-8, becomes '?'.
  EXPECT_EQ(utf8_to_cp437("\xE2\x82\xAC \xC3 \xF0\x9F\x98\x80"), "? ? ?");
}

TEST(Cp437Test, GlyphsOfTheControlBytes) {
  EXPECT_EQ(cp437_glyph(0x01), U'\u263A');
  EXPECT_EQ(cp437_glyph(0x7F), U'\u2302');
  EXPECT_EQ(cp437_glyph('A'), U'A');
  EXPECT_EQ(cp437_glyph(0xFE), U'\u25A0');
}

TEST(Cp437Test, DecodesOnlyValidUtf8) {
  const struct {
    std::string bytes;
    int length;
    char32_t c;
  } cases[] = {
      {"A", 1, U'A'},
      {"\xC3\xA9", 2, U'\u00E9'},
      {"\xE2\x82\xAC", 3, U'\u20AC'},
      {"\xF0\x9F\x98\x80", 4, U'\U0001F600'},
      {"\x80", 0, 0},              // a continuation byte alone
      {"\xC3", 0, 0},              // cut short
      {"\xC0\x80", 0, 0},          // an overlong form
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
  };
  for (const auto& c : cases) {
    char32_t got = 0;
    EXPECT_EQ(decode_utf8(c.bytes, 0, &got), c.length) << c.bytes;
    if (c.length > 0) {
      EXPECT_EQ(got, c.c) << c.bytes;
    }
  }
}

}  // namespace
}  // namespace tweenoid
