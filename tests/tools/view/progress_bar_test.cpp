/*
 * Tests the text of a progress line by itself, then the bar that draws such lines to a stream. A
 * temporary file stands in for the terminal, so the carriage returns, padding and final newline
 * can be counted after the bar has finished.
 */
#include "view/progress_bar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace tweenoid {
namespace {

TEST(ProgressBarTest, Lines) {
  EXPECT_EQ(format_progress("drawing", 0, 25, 0.04),
            "drawing  0/25 [                        ] 0.0 s");
  // 12 of 25 fills 11 of the 24 cells, as 11.52 is cut down and not rounded.
  EXPECT_EQ(format_progress("drawing", 12, 25, 3.25),
            "drawing 12/25 [###########             ] 3.2 s");
  EXPECT_EQ(format_progress("reading", 1, 1, 65.9), "reading 1/1 [########################] 1:05");
  // A total of zero shows a full bar.
  EXPECT_EQ(format_progress("x", 0, 0, 0), "x 0/0 [########################] 0.0 s");
}

std::string drawn(std::FILE* f) {
  // The position after the last write is the number of bytes written, so call this before anything
  // else moves it.
  std::string s(static_cast<size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  s.resize(std::fread(s.data(), 1, s.size(), f));
  return s;
}

TEST(ProgressBarTest, RedrawsInPlaceAndSeldom) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  {
    ProgressBar bar(f, true);
    bar.start("drawing", 10000);
    for (int i = 0; i < 10000; ++i) bar.step();
    bar.finish();
  }
  const std::string s = drawn(f);
  std::fclose(f);
  // Drawn at the start and the end, and in between only every 100 ms.
  EXPECT_LE(std::count(s.begin(), s.end(), '\r'), 6);
  EXPECT_EQ(s.front(), '\r');
  EXPECT_EQ(s.find('\n'), s.size() - 1);
  // The last count is drawn even when it falls between two timed redraws.
  EXPECT_NE(s.rfind("\rdrawing 10000/10000 ["), std::string::npos);
}

TEST(ProgressBarTest, SilentWhenNotEnabled) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ProgressBar bar(f, false);
  bar.start("reading", 3);
  bar.step();
  bar.finish();
  EXPECT_EQ(drawn(f), "");
  std::fclose(f);
}

TEST(ProgressBarTest, ShorterLineBlanksTheLonger) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ProgressBar bar(f, true);
  bar.start("a long stage name", 1);
  bar.start("short", 1);
  bar.finish();
  const std::string s = drawn(f);
  const std::string second = s.substr(s.rfind('\r') + 1);
  EXPECT_EQ(second.size(), format_progress("a long stage name", 0, 1, 0).size() + 1);  // + '\n'
  std::fclose(f);
}

}  // namespace
}  // namespace tweenoid
