/*
 * Redraws the two progress rows in place, each only when its numbers differ from those last shown,
 * and prints the closing summary below them.
 */
#include "frame_loop/status_rows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "text/cp437.h"

namespace tweenoid {

namespace {

// Writes a row from column 1; blanks what a longer text left there.
void put(int row, const char* text, size_t* width) {
  const size_t n = std::strlen(text);
  gotoxy(1, row);
  // With an earlier width of 40 and a text of 37, the empty string is padded to 3 spaces. The
  // width never shrinks, so the padding reaches the end of the longest text yet.
  cprintf("%s%*s", text, static_cast<int>(*width > n ? *width - n : 0), "");
  *width = std::max(*width, n);
}

}  // namespace

void StatusRows::show(int frame, int32_t passes) {
  if (frame != shown_frame_) {
    char text[64];
    std::snprintf(text, sizeof text, "%s Current frame %.3d of %.3d", kBlockGlyph, frame,
                  num_frames_);
    put(kFrameRow, text, &frame_width_);
    shown_frame_ = frame;
  }
  // Before its first pass, row 10 still shows the frame before.
  int row_frame = frame;
  if (passes == 0) {
    if (frame == 0) return;
    row_frame = frame - 1;
    // At frame 3 with no passes done, the row takes passes_of_[2] here and passes_of_[1] as its
    // second number.
    passes = passes_of_[static_cast<size_t>(row_frame)];
  }
  // Compared after the substitution above, so starting a frame leaves the row alone if it already
  // shows the previous frame's full count.
  if (row_frame == shown_row_frame_ && passes == shown_passes_) return;
  const int32_t before = row_frame == 0 ? 0 : passes_of_[static_cast<size_t>(row_frame - 1)];
  char text[64];
  // Triangles are numbered from 0: 12 passes done show as 00011.
  std::snprintf(text, sizeof text, "%s Completing triangle %.5d of %.5d", kBlockGlyph, passes - 1,
                before);
  put(kTriangleRow, text, &triangle_width_);
  shown_row_frame_ = row_frame;
  shown_passes_ = passes;
}

void show_summary(int64_t triangles) {
  gotoxy(1, kSummaryRow);
  cprintf("%s Operation complete\r\n%s %.6lld triangles processed\r\n", kBlockGlyph, kBlockGlyph,
          static_cast<long long>(triangles));
}

}  // namespace tweenoid
