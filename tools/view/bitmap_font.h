// A small bitmap font of the project's own for the labels of the contact
// sheet: printable ASCII in 5 × 7 pixel glyphs.
#ifndef TWEENOID_VIEW_BITMAP_FONT_H_
#define TWEENOID_VIEW_BITMAP_FONT_H_

#include <cstdint>
#include <string_view>

#include "view/palette_image.h"

namespace tweenoid {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kGlyphAdvance = kGlyphWidth + 1;  // one pixel between letters

// Width in pixels of `text` as draw_text draws it: 0 for no text.
int text_width(std::string_view text);

// Draws `text` with the top left of its first glyph at (x, y) in palette
// index `ink`, clipped to the image; only the glyphs' set pixels are
// touched. Bytes other than printable ASCII are drawn as '?'.
void draw_text(std::string_view text, int x, int y, uint8_t ink, PaletteImage* image);

}  // namespace tweenoid

#endif  // TWEENOID_VIEW_BITMAP_FONT_H_
