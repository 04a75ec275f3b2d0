#include "frame_loop/status_rows.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "support/console_rows.h"
#include "platform/console_test_helper.h"

namespace tweenoid {
namespace {

class StatusRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TERM", "dumb", 1);
    console_open();  // the model alone
  }
};

// The rows a run of one worker shows at each point of its work: row 10
// counts the passes done before the triangle in hand, against the passes
// of the frame before; before a frame's first pass it still shows the
// frame before's last triangle.
TEST_F(StatusRowsTest, ShowWhatOneWorkerShows) {
  std::vector<int32_t> passes_of(4, -1);
  StatusRows rows(3, passes_of);
  struct Step {
    int frame;
    int32_t passes;
    int32_t committed;  // passes of frame - 1, once frame is in hand (-1: none)
    const char *row9, *row10;
  } steps[] = {
      {0, 0, -1, "\xFE Current frame 000 of 003", ""},
      {0, 1, -1, "\xFE Current frame 000 of 003", "\xFE Completing triangle 00000 of 00000"},
      {0, 5, -1, "\xFE Current frame 000 of 003", "\xFE Completing triangle 00004 of 00000"},
      {1, 0, 5, "\xFE Current frame 001 of 003", "\xFE Completing triangle 00004 of 00000"},
      {1, 2, 5, "\xFE Current frame 001 of 003", "\xFE Completing triangle 00001 of 00005"},
      // More passes than five digits hold, then fewer: no digit is left.
      {1, 123457, 5, "\xFE Current frame 001 of 003", "\xFE Completing triangle 123456 of 00005"},
      {2, 1, 123457, "\xFE Current frame 002 of 003", "\xFE Completing triangle 00000 of 123457"},
      {3, 3, 7, "\xFE Current frame 003 of 003", "\xFE Completing triangle 00002 of 00007"},
  };
  for (const Step& s : steps) {
    if (s.committed >= 0) passes_of[static_cast<size_t>(s.frame - 1)] = s.committed;
    rows.show(s.frame, s.passes);
    EXPECT_EQ(console_row(9), s.row9) << s.frame << " " << s.passes;
    EXPECT_EQ(console_row(10), s.row10) << s.frame << " " << s.passes;
  }
}

TEST_F(StatusRowsTest, TheSummaryEndsOnRowThirteen) {
  show_summary(80000);
  EXPECT_EQ(console_row(11), "\xFE Operation complete");
  EXPECT_EQ(console_row(12), "\xFE 080000 triangles processed");
  EXPECT_EQ(console_cursor_y(), 13);
  EXPECT_EQ(console_cursor_x(), 1);
  show_summary(int64_t{32767} * 32767 * 4);
  EXPECT_EQ(console_row(12), "\xFE 4294705156 triangles processed");
}

}  // namespace
}  // namespace tweenoid
