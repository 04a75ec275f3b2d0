/*
 * Encodes a palette image as PNG, reads it back from a temporary file and compares each pixel with
 * its palette colour.
 */
#include "view/png_writer.h"

#include <gtest/gtest.h>

#include "support/status_assertions.h"
#include "view_test_support.h"

namespace tweenoid {
namespace {

TEST(PngWriterTest, DecodesToThePaletteColours) {
  PaletteImage img;
  img.reset(13, 7, kBackgroundIndex);
  // The 91 pixels get 91 different indices, as 37 is odd and the cast wraps at 256: pixel 7 gets
  // 259 - 256 = 3.
  for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = static_cast<uint8_t>(i * 37);
  std::string bytes;
  ASSERT_TRUE(is_ok(encode_png(img, "p.png", &bytes)));
  TempDir dir;
  const RgbImage back = read_png(dir.write("p.png", bytes));
  ASSERT_EQ(back.width, 13);
  ASSERT_EQ(back.height, 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 13; ++x)
      EXPECT_TRUE(same(back.at(x, y), palette()[img.at(x, y)])) << x << "," << y;
}

}  // namespace
}  // namespace tweenoid
