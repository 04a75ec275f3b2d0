#include "console/screen.h"

#include <algorithm>
#include <cstring>

namespace tweenoid {

namespace {

constexpr int kBlinkBit = 128;  // the text screen's blink bit, above the colours

}  // namespace

Screen::Screen() {
  for (auto& row : cells_) {
    for (Cell& c : row) c = kBlankDefault;
  }
}

void Screen::scroll_up() {
  std::memmove(&cells_[0][0], &cells_[1][0], sizeof(Cell) * kScreenColumns * (kScreenRows - 1));
  Cell blank = color_;
  blank.glyph = ' ';
  for (Cell& c : cells_[kScreenRows - 1]) c = blank;
  ++scrolls_;
}

int Screen::row_below(int y) {
  if (y == kScreenRows) {
    scroll_up();
    return y;
  }
  return y + 1;
}

// Moves the screen down `n` rows, blanking the rows that come in at the
// top, as the reverse of `n` scrolls.
void Screen::scroll_down(long n) {
  const int k = static_cast<int>(std::min<long>(n, kScreenRows));
  std::memmove(&cells_[k][0], &cells_[0][0], sizeof(Cell) * kScreenColumns * (kScreenRows - k));
  Cell blank = color_;
  blank.glyph = ' ';
  for (int y = 0; y < k; ++y) {
    for (Cell& c : cells_[y]) c = blank;
  }
  scrolls_ -= n;
  changed_ = true;
}

void Screen::put_text(std::string_view text, bool stream) {
  int x = x_, y = y_;
  for (const char c : text) {
    if (c == '\r') {
      x = 1;
    } else if (c == '\n') {
      if (stream) x = 1;
      y = row_below(y);
    } else {
      Cell& cell = cells_[y - 1][x - 1];
      if (!stream) cell = color_;
      cell.glyph = static_cast<unsigned char>(c);
      if (++x > kScreenColumns) {
        x = 1;
        y = row_below(y);
      }
    }
  }
  x_ = x;
  y_ = y;
  changed_ = true;
}

bool Screen::row_blank(int y) const {
  for (const Cell& c : cells_[y - 1]) {
    if (c.glyph != ' ' && c.glyph != 0) return false;
  }
  return true;
}

bool Screen::clear() {
  Cell blank = color_;
  blank.glyph = ' ';
  for (auto& row : cells_) {
    for (Cell& c : row) c = blank;
  }
  x_ = y_ = 1;
  changed_ = true;
  return blank == kBlankDefault;
}

void Screen::set_color(int color) {
  color_.fg = static_cast<uint8_t>(color & 15);
  color_.blink = (color & kBlinkBit) != 0;
}

void Screen::move_to(int x, int y) {
  if (x < 1 || x > kScreenColumns || y < 1 || y > kScreenRows) return;
  x_ = x;
  y_ = y;
  changed_ = true;
}

void Screen::echo_begin() {
  echo_x_ = x_;
  echo_y_ = y_;
  echo_scrolls_ = scrolls_;
  echo_cells_ = 0;
}

void Screen::echo_edit(std::string_view echo, size_t keep) {
  keep = std::min({keep, echo_cells_, echo.size()});
  // Where the echo began, after the scrolling since: 0-based, rows above
  // the screen negative. Cell i of the echo lies at column (x0 + i) mod
  // the width, on row y0 + (x0 + i) / the width.
  const size_t x0 = static_cast<size_t>(echo_x_ - 1);
  long y0 = echo_y_ - 1 - (scrolls_ - echo_scrolls_);
  const auto row_of = [&](size_t i) { return y0 + static_cast<long>((x0 + i) / kScreenColumns); };
  const auto column_of = [&](size_t i) { return static_cast<int>((x0 + i) % kScreenColumns); };
  long y = row_of(keep);
  if (y < 0) {
    // What is kept ends above the screen: the screen goes back to show it
    // as it stood when that much was typed, its end on the last row (or
    // its start on the first, when it is shorter than the screen). What
    // scrolled off before the echo began is not known any more.
    const long back = std::min(kScreenRows - 1 - y, -y0);
    scroll_down(back);
    y0 += back;
    y += back;
    for (long ry = 0; ry < std::min<long>(back, kScreenRows); ++ry) {
      for (int rx = 0; rx < kScreenColumns; ++rx) {
        const long i = (ry - y0) * kScreenColumns + rx - static_cast<long>(x0);
        if (i >= 0 && static_cast<size_t>(i) < keep) cells_[ry][rx].glyph = echo[i];
      }
    }
  }
  // Blank what was shown of the echo from `keep` on, as far as the screen
  // goes.
  for (size_t i = keep; i < echo_cells_ && row_of(i) < kScreenRows; ++i)
    cells_[row_of(i)][column_of(i)].glyph = ' ';
  x_ = column_of(keep) + 1;
  y_ = static_cast<int>(y) + 1;
  put_text(echo.substr(keep), true);
  echo_cells_ = echo.size();
}

void Screen::start_row() {
  if (x_ == 1 && row_blank(y_)) return;
  // Down to the first row without text, so that nothing of an older line
  // (a status row, say) is left beside the new one.
  x_ = 1;
  do {
    y_ = row_below(y_);
  } while (y_ < kScreenRows && !row_blank(y_));
  if (!row_blank(y_)) y_ = row_below(y_);
  changed_ = true;
}

}  // namespace tweenoid
