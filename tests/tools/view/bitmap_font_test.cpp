/*
 * Draws text into a palette image and reads it back as rows of '#' and '.', so glyph shapes,
 * spacing and clipping can be checked without a screen.
 */
#include "view/bitmap_font.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tweenoid {
namespace {

constexpr uint8_t kPaper = 7, kInk = 9;

std::string picture(std::string_view text) {
  PaletteImage img;
  img.reset(text_width(text), kGlyphHeight, kPaper);
  draw_text(text, 0, 0, kInk, &img);
  std::string rows;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) rows += img.at(x, y) == kInk ? '#' : '.';
    rows += '\n';
  }
  return rows;
}

TEST(BitmapFontTest, DrawsGlyphsSideBySide) {
  EXPECT_EQ(text_width(""), 0);
  EXPECT_EQ(text_width("a"), kGlyphWidth);
  // Rows are 11 wide, an odd number, so two equal glyphs leave a gap between them.
  EXPECT_EQ(picture("1."),
            "..#........\n"
            ".##........\n"
            "..#........\n"
            "..#........\n"
            "..#........\n"
            "..#....##..\n"
            ".###...##..\n");
}

TEST(BitmapFontTest, EveryPrintableCharacterHasItsOwnGlyph) {
  std::set<std::string> seen;
  // A character lacking a glyph would repeat the picture of '?', and insert would then return
  // false.
  for (char c = ' '; c <= '~'; ++c)
    EXPECT_TRUE(seen.insert(picture(std::string(1, c))).second) << c;
  // Anything else is drawn as '?'.
  EXPECT_EQ(picture("\x01"), picture("?"));
  // Negative where char is signed.
  EXPECT_EQ(picture("\xC3"), picture("?"));
}

TEST(BitmapFontTest, ClipsAtTheEdges) {
  PaletteImage img;
  img.reset(4, 3, kPaper);
  // The image shows columns 3 to 6 and rows 2 to 4 of the text.
  draw_text("MW", -3, -2, kInk, &img);  // partly off every side
  int ink = 0;
  for (uint8_t p : img.pixels) ink += p == kInk;
  EXPECT_GT(ink, 0);
}

}  // namespace
}  // namespace tweenoid
