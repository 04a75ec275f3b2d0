#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>

namespace tweenoid {
namespace {

struct Typed {
  LineEditor::Result result = LineEditor::Result::kEditing;
  std::string bytes, echo;
  size_t left = 0;  // keys not taken
};

// Feeds `keys` to an editor until one ends the line or the input.
Typed type(const std::string& keys) {
  LineEditor line;
  Typed t;
  size_t next = 0;
  while (next < keys.size() && t.result == LineEditor::Result::kEditing) {
    const char key = keys[next++];
    t.result = line.take(key, keys, &next);
  }
  t.bytes = line.bytes();
  t.echo = line.echo();
  t.left = keys.size() - next;
  return t;
}

TEST(LineEditorTest, EditsAsTheLineDisciplineWould) {
  using R = LineEditor::Result;
  const struct Case {
    std::string keys;
    R result;
    std::string bytes, echo;
    size_t left;
  } cases[] = {
      {"cube.raw\r", R::kEnter, "cube.raw", "cube.raw", 0},
      {"ab\ncd", R::kEnter, "ab", "ab", 2},  // typed ahead: left for the next line
      {"abc\x08\x7F"
       "d\r",
       R::kEnter, "ad", "ad", 0},
      {"abc\x15xy\r", R::kEnter, "xy", "xy", 0},             // Ctrl-U
      {"\x04rest", R::kEndInput, "", "", 4},                 // Ctrl-D on an empty line
      {"ab\x04", R::kEndLine, "ab", "ab", 0},                // Ctrl-D gives the line so far
      {"a\x1b[1;5Cb\x1bOAc\r", R::kEnter, "abc", "abc", 0},  // escape sequences dropped
      {"a\x1b", R::kEditing, "a", "a", 0},                   // a lone Escape
      {"\x01\x07z\r", R::kEnter, "z", "z", 0},               // other control keys do nothing
      {"a\tb\r", R::kEnter, "a\tb", "a b", 0},               // a tab shows as a blank
      {"\xC3\xA9t\xC3\xA9\r", R::kEnter, "\xC3\xA9t\xC3\xA9", "\x82t\x82", 0},  // é in CP437
      {"\xC3\xA9\x7F"
       "e\r",
       R::kEnter, "e", "e", 0},                     // Backspace takes the whole character
      {"x\xFFy\r", R::kEnter, "x\xFFy", "x?y", 0},  // not UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const Typed t = type(c.keys);
    EXPECT_EQ(t.result, c.result);
    EXPECT_EQ(t.bytes, c.bytes);
    EXPECT_EQ(t.echo, c.echo);
    EXPECT_EQ(t.left, c.left);
  }
}

// An edit at the end makes only the last few cells again (those of the
// last four bytes, the longest UTF-8 character), however long the line:
// the cells before stay shown.
TEST(LineEditorTest, AnEditAtTheEndKeepsTheCellsShownBeforeIt) {
  LineEditor line;
  const std::string keys = "abcdefgh\x7F";
  size_t next = 0;
  for (int i = 0; i < 8; ++i) line.take(keys[next++], keys, &next);
  EXPECT_EQ(line.shown_cells(), 0u);
  line.shown();
  EXPECT_EQ(line.shown_cells(), 8u);
  line.take(keys[next++], keys, &next);  // Delete
  EXPECT_EQ(line.echo(), "abcdefg");
  EXPECT_EQ(line.shown_cells(), 4u);
}

}  // namespace
}  // namespace tweenoid
