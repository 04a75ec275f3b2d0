// PNG encoding of the pictures: an 8-bit palette PNG in the fixed palette,
// through libpng, into memory (the caller writes the bytes, so that every
// output goes through the same staged file and reports errors alike).
#ifndef TWEENOID_VIEW_PNG_WRITER_H_
#define TWEENOID_VIEW_PNG_WRITER_H_

#include <string>

#include "text/status.h"
#include "view/palette_image.h"

namespace tweenoid {

// Replaces `*out` with the PNG form of `image` (width and height at least
// 1). Fails with "NAME: libpng's message" (`name` is the picture's) when
// encoding fails.
Status encode_png(const PaletteImage& image, const std::string& name, std::string* out);

}  // namespace tweenoid

#endif  // TWEENOID_VIEW_PNG_WRITER_H_
