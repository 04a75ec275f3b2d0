// The line editor of the console: a line typed at the terminal, edited key
// by key as the terminal's line discipline would edit it (printable
// characters, Backspace or Delete, Ctrl-U, Enter; Ctrl-D on an empty line
// ends the input), and its echo, one CP437 cell per character, for the
// screen to show. Nothing here reads the terminal or draws: standard
// input's reader (platform/std_streams) feeds the keys and shows the echo.
#ifndef TWEENOID_CONSOLE_LINE_EDITOR_H_
#define TWEENOID_CONSOLE_LINE_EDITOR_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tweenoid {

class LineEditor {
 public:
  // What a key did to the line.
  enum class Result {
    kEditing,  // the line goes on
    kEnter,    // Enter ended the line
    kEndLine,  // Ctrl-D gave the line so far, without a line end
    kEndInput  // Ctrl-D on an empty line: the input ends
  };

  // Takes `key`, the byte of `keys` before *next: an escape sequence's
  // other bytes (the keys for arrows, function keys and the like send
  // one), as far as `keys` holds them, are taken too, and *next moves past
  // them. Other control keys do nothing.
  Result take(char key, std::string_view keys, size_t* next);

  // The line as typed (UTF-8), without its line end.
  const std::string& bytes() const { return bytes_; }
  bool empty() const { return bytes_.empty(); }

  // The echo: a cell per character (a tab as a blank, bytes that are not
  // UTF-8 as '?'), of which the first shown_cells() are as they were when
  // the echo was last shown (shown()).
  const std::string& echo() const { return echo_; }
  size_t shown_cells() const { return unchanged_; }
  void shown() { unchanged_ = echo_.size(); }

 private:
  static constexpr size_t kUtf8Max = 4;  // the longest UTF-8 character

  void add(char c);
  void drop_last();
  void clear();
  // Makes the cells again from the first whose character may have changed,
  // the first `same` bytes being as they were. A character's cell depends
  // on the bytes from its start only, at most kUtf8Max of them, so an edit
  // at the end changes the last few cells: each key costs the same however
  // long the line, and so does its echo.
  void recode(size_t same);

  std::string bytes_;
  std::string echo_;
  std::vector<uint8_t> lens_;  // the bytes of each cell's character
  size_t covered_ = 0;         // the bytes the cells were made from
  size_t unchanged_ = 0;       // cells the console shows already
};

}  // namespace tweenoid

#endif  // TWEENOID_CONSOLE_LINE_EDITOR_H_
