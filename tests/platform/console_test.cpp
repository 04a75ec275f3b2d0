#include "platform/console.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/console_rows.h"
#include "platform/console_test_helper.h"

namespace tweenoid {
namespace {

// The model only: with TERM=dumb nothing is drawn on whatever terminal runs
// the tests.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TERM", "dumb", 1);
    console_open();
  }
};

TEST_F(ConsoleTest, CursorMovesAsOnTheTextScreen) {
  clrscr();
  cprintf("ab\rX");  // "\r" returns to column 1
  EXPECT_EQ(console_row(1), "Xb");
  cprintf("\ncd");  // "\n" goes down, same column
  EXPECT_EQ(console_row(2), " cd");
  EXPECT_EQ(console_cursor_x(), 4);
  gotoxy(81, 3);  // outside: ignored
  gotoxy(5, 0);
  EXPECT_EQ(console_cursor_x(), 4);
  EXPECT_EQ(console_cursor_y(), 2);
  gotoxy(79, 5);
  cprintf("wrap");  // past the right edge: column 1 of the next row
  EXPECT_EQ(console_row(5).substr(78), "wr");
  EXPECT_EQ(console_row(6), "ap");
  console_start_row();
  EXPECT_EQ(console_cursor_x(), 1);
  EXPECT_EQ(console_cursor_y(), 7);
  console_start_row();  // already at column 1 of a blank row: stays
  EXPECT_EQ(console_cursor_y(), 7);
  gotoxy(1, 9);
  cprintf("status nine");
  gotoxy(1, 10);
  cprintf("status ten");
  gotoxy(12, 9);
  console_start_row();  // below the rows with text
  EXPECT_EQ(console_cursor_y(), 11);
  EXPECT_EQ(console_cursor_x(), 1);
}

TEST_F(ConsoleTest, ScrollsBelowTheLastRowInTheCurrentColour) {
  clrscr();
  cprintf("top");
  textcolor(4);
  gotoxy(1, kScreenRows);
  cprintf("bottom\n");
  EXPECT_EQ(console_row(kScreenRows - 1), "bottom");
  EXPECT_EQ(console_row(1), "");
  EXPECT_EQ(console_cell(1, kScreenRows).fg, 4);
  EXPECT_EQ(console_cell(1, kScreenRows).glyph, ' ');
}

TEST_F(ConsoleTest, ColoursAndStreamText) {
  clrscr();
  EXPECT_EQ(console_cell(1, 1).fg, kDefaultColor);
  textcolor(15);
  cprintf("hi");
  textcolor(7 + 128);
  cprintf("!");
  EXPECT_EQ(console_cell(1, 1).fg, 15);
  EXPECT_EQ(console_cell(1, 1).bg, kDefaultColor);  // the background stays
  EXPECT_EQ(console_cell(3, 1).fg, 7);
  EXPECT_TRUE(console_cell(3, 1).blink);
  // Stream text keeps the colours of the cells it lands on, and its line
  // end returns to column 1.
  gotoxy(1, 1);
  console_stream_text("ok\nz");
  EXPECT_EQ(console_row(1), "ok!");
  EXPECT_EQ(console_cell(1, 1).fg, 15);
  EXPECT_EQ(console_row(2), "z");
  EXPECT_EQ(console_cell(1, 2).fg, kDefaultColor);
  EXPECT_EQ(console_cursor_x(), 2);
}

// Opening afresh (as each test here does) arranges the restore at exit
// once only: no exit handler piles up, nor the memory it takes.
TEST_F(ConsoleTest, OpeningAgainAddsNoExitHandler) {
  const size_t before = mallinfo2().uordblks;
  for (int i = 0; i < 1000; ++i) console_open();
  EXPECT_EQ(mallinfo2().uordblks, before);
}

// An echo whose cells tell their row of the echo: 'A' for the first 80,
// 'B' for the next ...
std::string echo_rows(size_t cells) {
  std::string echo;
  for (size_t i = 0; i < cells; ++i)
    echo.push_back(static_cast<char>('A' + i / kScreenColumns % 26));
  return echo;
}

TEST_F(ConsoleTest, TheEchoOfATypedLineChangesWhereItChanged) {
  clrscr();
  console_stream_text("name: ");
  console_echo_begin();
  console_echo_edit("hello", 0);
  console_echo_edit("help", 3);  // "lo" goes, "p" comes
  EXPECT_EQ(console_row(1), "name: help");
  EXPECT_EQ(console_cursor_x(), 11);
  // Past the right edge onto the next row, and back.
  const std::string long_echo(100, 'x');
  console_echo_edit(long_echo, 0);
  EXPECT_EQ(console_row(1), "name: " + std::string(74, 'x'));
  EXPECT_EQ(console_row(2), std::string(26, 'x'));
  console_echo_edit(long_echo.substr(0, 70), 70);
  EXPECT_EQ(console_row(1), "name: " + std::string(70, 'x'));
  EXPECT_EQ(console_row(2), "");
  EXPECT_EQ(console_cursor_x(), 77);
  EXPECT_EQ(console_cursor_y(), 1);
}

TEST_F(ConsoleTest, AnEchoScrolledOffComesBackAsItWasTyped) {
  struct Case {
    size_t typed, kept;
    std::vector<std::string> rows;  // the screen's first and last rows
    int cursor_x, cursor_y;
  } cases[] = {
      // Longer than the screen: its end on the last row, the rows above it
      // those typed before.
      {100 * kScreenColumns,
       40 * kScreenColumns + 3,
       {std::string(80, 'Q'), "OOO"},
       4,
       kScreenRows},
      // Shorter: its start on the first row (what stood before it there
      // is gone).
      {100 * kScreenColumns, 20 * kScreenColumns + 3, {std::string(80, 'A'), ""}, 4, 21},
      // Nothing kept.
      {100 * kScreenColumns, 0, {"", ""}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kept);
    clrscr();
    gotoxy(1, 4);
    console_echo_begin();
    const std::string echo = echo_rows(c.typed);
    console_echo_edit(echo, 0);
    EXPECT_EQ(console_row(kScreenRows), "");  // ended at the right edge: the cursor below
    EXPECT_EQ(console_row(kScreenRows - 1), std::string(80, echo.back()));
    console_echo_edit(echo.substr(0, c.kept), c.kept);
    EXPECT_EQ(console_row(1), c.rows[0]);
    EXPECT_EQ(console_row(kScreenRows), c.rows[1]);
    EXPECT_EQ(console_cursor_x(), c.cursor_x);
    EXPECT_EQ(console_cursor_y(), c.cursor_y);
    // And typing on goes on from there.
    console_echo_edit(echo.substr(0, c.kept) + "zz", c.kept);
    EXPECT_EQ(console_cell(c.cursor_x, c.cursor_y).glyph, 'z');
  }
}

TEST_F(ConsoleTest, FormatsAsPrintfDoes) {
  struct Case {
    std::string got, want;
  };
  auto shown = [](auto&&... args) {
    clrscr();
    cprintf(args...);
    return console_row(1);
  };
  auto printed = [](auto&&... args) {
    char buf[200];
    std::snprintf(buf, sizeof buf, args...);
    return std::string(buf);
  };
  const long long big = 40000LL * 32767;
  const Case cases[] = {
      {shown("\xFE Current frame %.3d of %.3d", 7, 1234),
       printed("\xFE Current frame %.3d of %.3d", 7, 1234)},
      {shown("%.5d|%.5d|%.6lld", 0, 123456, big), printed("%.5d|%.5d|%.6lld", 0, 123456, big)},
      {shown("%.3d|%5d|%-5d|%05d|%+d|% d", -7, -42, 3, -12, 5, 9),
       printed("%.3d|%5d|%-5d|%05d|%+d|% d", -7, -42, 3, -12, 5, 9)},
      {shown("%s|%6s|%-6s|%.2s|%c|%%|%u|%ld", "abc", "de", "fg", "xyz", 'Q', 42u, -5L),
       printed("%s|%6s|%-6s|%.2s|%c|%%|%u|%ld", "abc", "de", "fg", "xyz", 'Q', 42u, -5L)},
      {shown("%*d|%.*d", 6, 11, 4, 22), printed("%*d|%.*d", 6, 11, 4, 22)},
      {shown("%x %.2f %hd", 255, 1.125, 7),
       printed("%x %.2f %hd", 255, 1.125, 7)},  // the C library's
      {shown("%d", -2147483647 - 1), printed("%d", -2147483647 - 1)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
}  // namespace tweenoid
