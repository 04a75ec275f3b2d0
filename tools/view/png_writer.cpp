/*
 * Hands the indexed pixels and the shared palette to libpng's simplified API, which writes the
 * whole PNG into the caller's string.
 */
#include "view/png_writer.h"

#include <png.h>

namespace tweenoid {

static_assert(sizeof(Rgb) == 3, "the palette is handed to libpng as packed RGB triples");

Status encode_png(const PaletteImage& image, const std::string& name, std::string* out) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB_COLORMAP;
  png.colormap_entries = kPaletteSize;
  // The bound is a little above the raw size, so one pass always fits.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
  // The string is first as long as the bound; libpng sets `size` to the bytes it wrote, and the
  // second resize cuts the rest off.
  out->resize(size);
  const bool ok = png_image_write_to_memory(&png, out->data(), &size, 0, image.pixels.data(), 0,
                                            palette()) != 0;
  if (!ok) {
    out->clear();
    return Status::error(name + ": " + png.message);
  }
  out->resize(size);
  return Status();
}

}  // namespace tweenoid
