/*
 * Arranges equally sized tiles on one picture and writes each tile and its label into it as rows
 * of palette indices. sheet_layout fixes the grid, and begin_sheet must size the sheet from that
 * same layout before place_tile copies into its rows. Picture and label both start from
 * tile_origin, so they stay aligned.
 */
#include "view/contact_sheet.h"

#include <algorithm>
#include <cstring>

#include "text/file_names.h"

namespace tweenoid {
namespace {

constexpr std::string_view kCutMark = "..";

void tile_origin(const SheetLayout& layout, int index, int* x, int* y) {
  // With 3 columns, index 5 is column 2, row 1; tiles 100 pixels wide put it at x = 4 + 2 * 104 =
  // 212.
  const int col = index % layout.columns, row = index / layout.columns;
  *x = kSheetGap + col * (layout.tile_width + kSheetGap);
  *y = kSheetGap + row * (layout.tile_height + kLabelHeight + kSheetGap);
}

}  // namespace

SheetLayout sheet_layout(int frames, int tile_width, int tile_height) {
  SheetLayout l;
  l.columns = 1;
  while (l.columns * l.columns < frames) ++l.columns;
  // Division rounded up: 5 frames in 3 columns need (5 + 2) / 3 = 2 rows.
  l.rows = (frames + l.columns - 1) / l.columns;
  l.tile_width = tile_width;
  l.tile_height = tile_height;
  l.width = kSheetGap + l.columns * (tile_width + kSheetGap);
  l.height = kSheetGap + l.rows * (tile_height + kLabelHeight + kSheetGap);
  return l;
}

void begin_sheet(const SheetLayout& layout, PaletteImage* sheet) {
  sheet->reset(layout.width, layout.height, kGutterIndex);
}

void place_tile(const SheetLayout& layout, int index, const PaletteImage& tile,
                std::string_view label, PaletteImage* sheet) {
  int x, y;
  tile_origin(layout, index, &x, &y);
  for (int r = 0; r < layout.tile_height; ++r)
    std::memcpy(sheet->row(y + r) + x, tile.row(r), static_cast<size_t>(layout.tile_width));
  // Labels are clipped to their own tile, so neighbours never overlap.
  PaletteImage strip;
  strip.reset(layout.tile_width, kLabelHeight, kGutterIndex);
  draw_text(label, (layout.tile_width - text_width(label)) / 2, kLabelPad, kInkIndex, &strip);
  for (int r = 0; r < kLabelHeight; ++r)
    std::memcpy(sheet->row(y + layout.tile_height + r) + x, strip.row(r),
                static_cast<size_t>(layout.tile_width));
}

std::string tile_label(std::string_view path, int width) {
  path = file_name_of(path);
  std::string name;
  for (size_t i = 0; i < path.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (c < 0x80) {
      name += static_cast<char>(c);
    } else {
      // One '?' per UTF-8 character: skip its continuation bytes.
      name += '?';
      while (i + 1 < path.size() && (static_cast<unsigned char>(path[i + 1]) & 0xC0) == 0x80) ++i;
    }
  }
  if (text_width(name) <= width) return name;
  // A width too small even for the mark gives 0 here and leaves just "..". A negative count would
  // turn huge as size_t below and keep the whole name.
  const int fit = std::max(0, (width + 1) / kGlyphAdvance - static_cast<int>(kCutMark.size()));
  return std::string(kCutMark) + name.substr(name.size() - std::min<size_t>(name.size(), fit));
}

}  // namespace tweenoid
