// The console's screen as the program draws on it: 80 × 25 character
// cells, each a code page 437 glyph and a colour, a cursor and the current
// colour, and where the echo of a line being typed stands. Nothing here
// knows of a terminal: platform/console.h shows the screen on one, from
// the cells that changed.
//
// Colours are the 16 of the text palette in their own order (0 black, 1
// blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8 dark
// grey ... 15 white); the start-up colour is the terminal's default colours.
#ifndef TWEENOID_CONSOLE_SCREEN_H_
#define TWEENOID_CONSOLE_SCREEN_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tweenoid {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

// A foreground of kDefaultColor is the terminal's own, as is a background
// of kDefaultColor.
constexpr uint8_t kDefaultColor = 0xFF;

struct Cell {
  unsigned char glyph;  // code page 437
  uint8_t fg;           // 0 to 15, or kDefaultColor
  uint8_t bg;           // 0 to 7, or kDefaultColor
  bool blink;
  bool operator==(const Cell& o) const {
    return glyph == o.glyph && fg == o.fg && bg == o.bg && blink == o.blink;
  }
};

// A blank in the terminal's default colours.
constexpr Cell kBlankDefault = {' ', kDefaultColor, kDefaultColor, false};

class Screen {
 public:
  // Blank cells in the default colours, the cursor at 1, 1.
  Screen();

  // Fills the screen with blanks in the current colour; cursor to 1, 1.
  // Returns whether the screen is now blank in the default colours.
  bool clear();

  // Sets the foreground (0 to 15, plus 128 for the blink bit, as on the
  // text screen) of the current colour and keeps its background. Changes
  // nothing already on the screen.
  void set_color(int color);

  // Moves the cursor to column x, row y, counted from 1 at the top left; a
  // position outside the screen is ignored.
  void move_to(int x, int y);

  // Puts CP437 text at the cursor. Console text takes the current colour
  // ("\r" returns to column 1, "\n" moves down one row in the same column);
  // stream text keeps the colour of the cells it lands on, and its "\n"
  // also returns to column 1, as a terminal's output processing does. Text
  // past the right edge goes on at column 1 of the next row; moving below
  // the last row scrolls the screen up, the new row blank in the current
  // colour.
  void put_text(std::string_view text, bool stream);

  // The echo of a line being typed: echo_begin() marks the cursor as where
  // it starts; echo_edit() shows `echo` (CP437, one cell per byte, as
  // stream text lands) in place of what was shown since, of which the
  // first `keep` cells are shown already, and leaves the cursor after it.
  // It costs what changed, not the whole line. When what is kept ends
  // above the screen (scrolled off), the screen goes back to show its end.
  void echo_begin();
  void echo_edit(std::string_view echo, size_t keep);

  // Moves the cursor to column 1 of the first row below without text (the
  // screen scrolls when there is none) when it stands after text on its
  // row, so that what comes next starts on a row of its own.
  void start_row();

  // The cell at column x, row y (from 1, inside the screen), and the cursor.
  const Cell& cell(int x, int y) const { return cells_[y - 1][x - 1]; }
  int cursor_x() const { return x_; }
  int cursor_y() const { return y_; }

  // Whether row y (from 1) holds nothing but blanks.
  bool row_blank(int y) const;

  // Whether anything changed since the last mark_shown().
  bool changed() const { return changed_; }
  void mark_shown() { changed_ = false; }

 private:
  void scroll_up();
  void scroll_down(long n);
  int row_below(int y);

  Cell cells_[kScreenRows][kScreenColumns];
  int x_ = 1, y_ = 1;
  Cell color_ = kBlankDefault;  // the current colour (glyph unused)
  bool changed_ = false;
  long scrolls_ = 0;             // how often the screen scrolled
  int echo_x_ = 1, echo_y_ = 1;  // where the echo of a typed line starts
  long echo_scrolls_ = 0;
  size_t echo_cells_ = 0;  // how many cells it covers
};

}  // namespace tweenoid

#endif  // TWEENOID_CONSOLE_SCREEN_H_
