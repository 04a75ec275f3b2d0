#include "console/line_editor.h"

#include <algorithm>

#include "text/cp437.h"

namespace tweenoid {

namespace {

// Keys of the line editor.
constexpr char kBackspace = 0x08;
constexpr char kDelete = 0x7F;
constexpr char kKillLine = 0x15;   // Ctrl-U
constexpr char kEndOfFile = 0x04;  // Ctrl-D
constexpr char kEscape = 0x1B;

// Drops the rest of an escape sequence, as far as `keys` holds it from
// *next on: the line editor has no use for them.
void skip_escape_sequence(std::string_view keys, size_t* next) {
  if (*next == keys.size()) return;  // a lone Escape
  const char c = keys[*next];
  if (c == '[') {
    ++*next;
    while (*next < keys.size()) {
      const unsigned char b = static_cast<unsigned char>(keys[(*next)++]);
      if (b >= 0x40 && b <= 0x7E) return;
    }
  } else if (c == 'O' && *next + 1 < keys.size()) {
    *next += 2;
  }
}

// Removes the last character (a UTF-8 lead byte and its continuation
// bytes) of `line`.
void drop_last_character(std::string* line) {
  while (!line->empty()) {
    const unsigned char b = static_cast<unsigned char>(line->back());
    line->pop_back();
    if ((b & 0xC0) != 0x80) return;
  }
}

}  // namespace

LineEditor::Result LineEditor::take(char c, std::string_view keys, size_t* next) {
  if (c == '\r' || c == '\n') return Result::kEnter;
  if (c == kEndOfFile) return empty() ? Result::kEndInput : Result::kEndLine;
  if (c == kBackspace || c == kDelete) {
    drop_last();
  } else if (c == kKillLine) {
    clear();
  } else if (c == kEscape) {
    skip_escape_sequence(keys, next);
  } else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') {
    add(c);
  }
  return Result::kEditing;
}

void LineEditor::add(char c) {
  const size_t before = bytes_.size();
  bytes_.push_back(c);
  recode(before);
}

void LineEditor::drop_last() {
  drop_last_character(&bytes_);
  recode(bytes_.size());
}

void LineEditor::clear() {
  bytes_.clear();
  recode(0);
}

void LineEditor::recode(size_t same) {
  size_t cells = lens_.size(), at = covered_;
  while (cells > 0 && at - lens_[cells - 1] + kUtf8Max > same) at -= lens_[--cells];
  lens_.resize(cells);
  echo_.resize(cells);
  unchanged_ = std::min(unchanged_, cells);
  while (at < bytes_.size()) {
    char32_t c;
    const int len = decode_utf8(bytes_, at, &c);
    const size_t n = len == 0 ? 1 : static_cast<size_t>(len);
    const char cell = len == 0 ? '?' : utf8_to_cp437(std::string_view(bytes_).substr(at, n))[0];
    echo_.push_back(cell == '\t' ? ' ' : cell);
    lens_.push_back(static_cast<uint8_t>(n));
    at += n;
  }
  covered_ = at;
}

}  // namespace tweenoid
