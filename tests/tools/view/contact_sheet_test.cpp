/*
 * Checks the layout, labelling and filling of a sheet of picture tiles. The layout fixes the grid
 * and the pixel size, the cleared sheet takes its size from that layout, and a tile then goes in
 * by its place number, so the same layout must serve both steps.
 */
#include "view/contact_sheet.h"

#include <gtest/gtest.h>

namespace tweenoid {
namespace {

TEST(ContactSheetTest, GridIsNearlySquare) {
  const int cases[][3] = {{1, 1, 1},  {2, 2, 1},  {4, 2, 2}, {5, 3, 2},
                          {11, 4, 3}, {25, 5, 5}, {26, 6, 5}};
  for (const auto& c : cases) {
    const SheetLayout l = sheet_layout(c[0], 20, 10);
    EXPECT_EQ(l.columns, c[1]) << c[0];
    EXPECT_EQ(l.rows, c[2]) << c[0];
    // One gap stands before the first column and one after each: 3 columns of 20 pixels take 60
    // pixels and 4 gaps.
    EXPECT_EQ(l.width, kSheetGap + c[1] * (20 + kSheetGap)) << c[0];
    EXPECT_EQ(l.height, kSheetGap + c[2] * (10 + kLabelHeight + kSheetGap)) << c[0];
  }
}

TEST(ContactSheetTest, LabelsKeepTheNameAndItsEnd) {
  const int wide = 100 * kGlyphAdvance;
  EXPECT_EQ(tile_label("frames/morph012.raw", wide), "morph012.raw");
  EXPECT_EQ(tile_label("morph012.raw", wide), "morph012.raw");
  EXPECT_EQ(tile_label("d/k\xC3\xBCgel.raw", wide), "k?gel.raw");  // one '?' per character
  // Eight glyphs fit in 8 advances less the last gap: ".." and six more.
  EXPECT_EQ(tile_label("a_long_name012.raw", 8 * kGlyphAdvance - 1), "..12.raw");
  // Even a width too small for one glyph gives the two dots, not an empty label.
  EXPECT_EQ(tile_label("a_long_name012.raw", 1), "..");
}

TEST(ContactSheetTest, TilesLandInTheirPlaceWithTheirLabels) {
  const SheetLayout l = sheet_layout(3, 8, 6);
  PaletteImage sheet, tile;
  begin_sheet(l, &sheet);
  tile.reset(8, 6, kRampFirstIndex);
  place_tile(l, 2, tile, "x", &sheet);  // row 1, column 0
  // Three tiles make 2 columns, so place 2 starts below one whole row.
  const int x = kSheetGap, y = kSheetGap + 6 + kLabelHeight + kSheetGap;
  EXPECT_EQ(sheet.at(x, y), kRampFirstIndex);
  EXPECT_EQ(sheet.at(x + 7, y + 5), kRampFirstIndex);
  EXPECT_EQ(sheet.at(x + 8, y), kGutterIndex);
  EXPECT_EQ(sheet.at(x - 1, y), kGutterIndex);
  EXPECT_EQ(sheet.at(kSheetGap, kSheetGap), kGutterIndex);  // place 0 is still empty
  int ink = 0;
  for (uint8_t p : sheet.pixels) ink += p == kInkIndex;
  EXPECT_GT(ink, 0);
}

}  // namespace
}  // namespace tweenoid
