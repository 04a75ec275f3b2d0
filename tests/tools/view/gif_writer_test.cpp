#include "view/gif_writer.h"

#include <gtest/gtest.h>

#include "support/status_assertions.h"
#include "view_test_support.h"

namespace tweenoid {
namespace {

RgbImage colours(const PaletteImage& img) {
  RgbImage out;
  out.width = img.width;
  out.height = img.height;
  for (uint8_t p : img.pixels) out.pixels.push_back(palette()[p]);
  return out;
}

// Frames stored as changed rectangles compose back to the frames given,
// also where nothing changed and where the change touches the corners.
TEST(GifWriterTest, ComposedFramesAreTheFramesGiven) {
  PaletteImage a, b, c;
  a.reset(9, 5, kBackgroundIndex);
  b = a;
  b.pixels[2 * 9 + 3] = kRampFirstIndex + 100;
  b.pixels[3 * 9 + 6] = kWireIndex;
  c = b;
  c.pixels.front() = kInkIndex;
  c.pixels.back() = 255;
  const std::vector<const PaletteImage*> frames = {&a, &b, &b, &c, &a};
  std::string bytes;
  ASSERT_TRUE(is_ok(encode_gif(frames, 9, "a.gif", &bytes)));
  TempDir dir;
  const GifAnimation gif = read_gif(dir.write("a.gif", bytes));
  ASSERT_EQ(gif.frames.size(), frames.size());
  EXPECT_TRUE(gif.loops);
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_TRUE(same_image(gif.frames[i], colours(*frames[i]))) << i;
    EXPECT_EQ(gif.delays[i], 9) << i;
  }
}

}  // namespace
}  // namespace tweenoid
