// PNG encoding of the pictures: an 8-bit palette PNG in the fixed palette,
// through libpng, into memory (the caller writes the bytes, so that every
// output goes through the same staged file and reports errors alike).
#ifndef TWEENOID_VIEW_PNG_WRITER_H_
#define TWEENOID_VIEW_PNG_WRITER_H_

#include <string>

#include "view/palette_image.h"

namespace tweenoid {

// Replaces `*out` with the PNG form of `image` (width and height at least 1).
// Returns false, with libpng's message in `*error`, when encoding fails.
bool encode_png(const PaletteImage& image, std::string* out, std::string* error);

}  // namespace tweenoid

#endif  // TWEENOID_VIEW_PNG_WRITER_H_
