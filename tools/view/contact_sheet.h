// The contact sheet: the frames of a sequence as tiles in a grid on one
// picture, each with its frame file name under it, so that a whole morph
// can be looked over at a glance.
//
// The grid has ceil(sqrt(N)) columns and as many rows as N tiles need,
// filled row by row. Tiles and labels sit on a gutter-coloured ground with
// kSheetGap pixels around and between them.
#ifndef TWEENOID_VIEW_CONTACT_SHEET_H_
#define TWEENOID_VIEW_CONTACT_SHEET_H_

#include <string>
#include <string_view>

#include "view/bitmap_font.h"
#include "view/palette_image.h"

namespace tweenoid {

constexpr int kSheetGap = 4;
constexpr int kLabelPad = 2;  // above and below the label text
constexpr int kLabelHeight = kGlyphHeight + 2 * kLabelPad;

struct SheetLayout {
  int columns = 0, rows = 0;
  int tile_width = 0, tile_height = 0;
  int width = 0, height = 0;  // of the whole sheet
};

// The grid for `frames` (at least 1) tiles of the given size.
SheetLayout sheet_layout(int frames, int tile_width, int tile_height);

// Sets `*sheet` to the layout's size, all gutter.
void begin_sheet(const SheetLayout& layout, PaletteImage* sheet);

// Copies `tile` (of the layout's tile size) to place `index` and draws
// `label` centred under it. Places touch disjoint pixels, so threads may
// place different tiles at once.
void place_tile(const SheetLayout& layout, int index, const PaletteImage& tile,
                std::string_view label, PaletteImage* sheet);

// The label for the frame file at `path`: the name without its folders,
// each character outside ASCII as '?', and when wider than `width` pixels
// its end only (where the frame number is), led by "..".
std::string tile_label(std::string_view path, int width);

}  // namespace tweenoid

#endif  // TWEENOID_VIEW_CONTACT_SHEET_H_
