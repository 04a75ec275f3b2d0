// The one fixed palette every picture of tweenoid-view is drawn in, and the
// image of palette indices the rasteriser, the font and the writers share.
//
// The palette holds a few flat colours (background, wire, sheet gutter,
// label ink) and a ramp of shades of one surface colour, from the ambient
// light alone to full light. Because every frame uses the same palette, a
// GIF needs no quantising and its colours never flicker from frame to frame,
// and a PNG is the same pixels as the GIF frame.
#ifndef TWEENOID_VIEW_PALETTE_IMAGE_H_
#define TWEENOID_VIEW_PALETTE_IMAGE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tweenoid {

constexpr int kPaletteSize = 256;
constexpr uint8_t kBackgroundIndex = 0;
constexpr uint8_t kWireIndex = 1;
constexpr uint8_t kGutterIndex = 2;  // the contact sheet's frame around tiles and labels
constexpr uint8_t kInkIndex = 3;     // label text
constexpr uint8_t kRampFirstIndex = 4;
constexpr int kRampLevels = kPaletteSize - kRampFirstIndex;

// Share of the surface colour that a face turned away from the light still
// shows.
constexpr double kAmbientLight = 0.25;

struct Rgb {
  uint8_t r, g, b;
};

// The palette, kPaletteSize entries.
const Rgb* palette();

// The ramp index for the diffuse light `level` (0 for a face seen edge-on,
// 1 for one facing the light), rounded to the nearest of kRampLevels steps;
// levels outside [0, 1] are held to it.
uint8_t shade_index(double level);

// Width × height palette indices, row by row from the top left.
struct PaletteImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  // Sets the size and fills every pixel with `index`; keeps the storage
  // when the size does not grow.
  void reset(int w, int h, uint8_t index);
  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  uint8_t* row(int y) { return pixels.data() + static_cast<size_t>(y) * width; }
  const uint8_t* row(int y) const { return pixels.data() + static_cast<size_t>(y) * width; }
};

}  // namespace tweenoid

#endif  // TWEENOID_VIEW_PALETTE_IMAGE_H_
