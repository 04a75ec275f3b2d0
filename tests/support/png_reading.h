// The pictures the companions write and their clients render, decoded
// through libpng, so that tests look at pixels: as tweenoid-view's palette
// gives its colours (Rgb).
#ifndef TWEENOID_TESTS_SUPPORT_PNG_READING_H_
#define TWEENOID_TESTS_SUPPORT_PNG_READING_H_

#include <png.h>

#include <string>
#include <vector>

#include "view/palette_image.h"

namespace tweenoid {

// A decoded picture: width × height RGB triples.
struct RgbImage {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline bool same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Decodes the PNG file at `path`; an empty image when it can't.
inline RgbImage read_png(const std::string& path) {
  RgbImage img;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return img;
  png.format = PNG_FORMAT_RGB;
  std::vector<Rgb> px(static_cast<size_t>(png.width) * png.height);
  if (!png_image_finish_read(&png, nullptr, px.data(), 0, nullptr)) return img;
  img.width = static_cast<int>(png.width);
  img.height = static_cast<int>(png.height);
  img.pixels = std::move(px);
  return img;
}

inline bool same_image(const RgbImage& a, const RgbImage& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (size_t i = 0; i < a.pixels.size(); ++i)
    if (!same(a.pixels[i], b.pixels[i])) return false;
  return true;
}

}  // namespace tweenoid

#endif  // TWEENOID_TESTS_SUPPORT_PNG_READING_H_
