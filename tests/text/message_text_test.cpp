#include "text/message_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tweenoid {
namespace {

TEST(MessageTextTest, ControlCharactersAreEscaped) {
  const struct {
    std::string text;
    std::string want;
  } cases[] = {
      {"plain name.raw", "plain name.raw"},
      {"a\x1b[2Jb\x7f\n", "a\\x1B[2Jb\\x7F\\x0A"},
      {std::string("nul\0here", 8), "nul\\x00here"},
      // C1 controls are two bytes in UTF-8; the characters after them stay.
      {"q\xC2\x9B"
       "001 \xC2\xA0 \xC3\xA9",
       "q\\xC2\\x9B001 \xC2\xA0 \xC3\xA9"},
      // Bytes that are not UTF-8: a lone 8-bit CSI, a character cut short,
      // an overlong form; a character of four bytes stays.
      {"a\x9B"
       "2Jb",
       "a\\x9B2Jb"},
      {"cut \xC2", "cut \\xC2"},
      {"\xC0\x9B \xF0\x9F\x98\x80", "\\xC0\\x9B \xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_controls(c.text), c.want) << c.want;
}

TEST(MessageTextTest, ShownTextIsInCodePage437) {
  EXPECT_EQ(shown_text("gr\xC3\xB6\xC3\x9F\x1b \xE2\x82\xAC"),
            "gr\x94\xE1\\x1B ?");  // ö ß, and a euro sign
  EXPECT_EQ(shown_text("a\x9B"
                       "b"),
            "a\\x9Bb");
}

TEST(MessageTextTest, QuotesAreCutAfterTheirFirstBytes) {
  const std::string forty(kQuoteMax, 'x');
  EXPECT_EQ(quoted_answer(forty), "\"" + forty + "\"");
  EXPECT_EQ(quoted_answer(forty + "y"), "\"" + forty + "...\"");
  // An answer is cut where it is shown: its escapes count.
  std::string ten_escapes;
  for (int i = 0; i < 10; ++i) ten_escapes += "\\x1B";
  EXPECT_EQ(quoted_answer(std::string(10, '\x1b')), "\"" + ten_escapes + "\"");
  EXPECT_EQ(quoted_answer(std::string(11, '\x1b')), "\"" + ten_escapes + "...\"");
  // A file's text is cut where it is read: every byte outside printable
  // ASCII is escaped, UTF-8 or not.
  EXPECT_EQ(quoted_file_text("caf\xC3\xA9"), "\"caf\\xC3\\xA9\"");
  EXPECT_EQ(quoted_file_text(std::string(kQuoteMax, '\x01')).size(), 2 + 4 * kQuoteMax);
  EXPECT_EQ(quoted_file_text(forty + "y"), "\"" + forty + "...\"");
}

TEST(MessageTextTest, CountsTakeTheirNoun) {
  EXPECT_EQ(counted(0, "triangle", "triangles"), "0 triangles");
  EXPECT_EQ(counted(1, "mesh", "meshes"), "1 mesh");
  EXPECT_EQ(counted(12, "mesh", "meshes"), "12 meshes");
}

}  // namespace
}  // namespace tweenoid
