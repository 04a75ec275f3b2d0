/*
 * Fills one 256-entry palette on the first call of palette() and turns light levels into indices
 * of its ramp. make_palette and shade_index must agree on where the ramp starts and how long it
 * is.
 */
#include "view/palette_image.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tweenoid {
namespace {

constexpr Rgb kBackground = {88, 88, 88};
constexpr Rgb kWire = {20, 20, 24};
constexpr Rgb kGutter = {40, 40, 40};
constexpr Rgb kInk = {236, 236, 236};
// A warm, light clay: shades of it read well against the grey background.
constexpr double kSurface[3] = {240, 214, 172};

std::array<Rgb, kPaletteSize> make_palette() {
  std::array<Rgb, kPaletteSize> p{};
  p[kBackgroundIndex] = kBackground;
  p[kWireIndex] = kWire;
  p[kGutterIndex] = kGutter;
  p[kInkIndex] = kInk;
  for (int i = 0; i < kRampLevels; ++i) {
    // Step 0 is the ambient share alone and step 251 full light, so red runs from 240 * 0.25 = 60
    // up to 240.
    const double light = kAmbientLight + (1.0 - kAmbientLight) * i / (kRampLevels - 1);
    uint8_t c[3];
    for (int k = 0; k < 3; ++k) c[k] = static_cast<uint8_t>(std::lround(kSurface[k] * light));
    p[kRampFirstIndex + i] = Rgb{c[0], c[1], c[2]};
  }
  return p;
}

}  // namespace

const Rgb* palette() {
  static const std::array<Rgb, kPaletteSize> p = make_palette();
  return p.data();
}

uint8_t shade_index(double level) {
  // The clamp keeps the index within 4 to 255; level 0.5 gives 125.5, rounded to 126, so index
  // 130.
  const double l = std::clamp(level, 0.0, 1.0);
  return static_cast<uint8_t>(kRampFirstIndex + std::lround(l * (kRampLevels - 1)));
}

void PaletteImage::reset(int w, int h, uint8_t index) {
  width = w;
  height = h;
  pixels.assign(static_cast<size_t>(w) * h, index);
}

}  // namespace tweenoid
