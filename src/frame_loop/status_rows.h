// The frame loop's status rows on the console: row 9 the frame in hand,
// row 10 the triangle being completed, and after the last frame the
// summary on rows 11 and 12. Whatever the workers, the rows show what a
// run of one worker shows at the same point of its work: the frame it
// writes and the passes of that frame done so far, the second number of
// row 10 being the passes of the frame before (0 in frame 0).
#ifndef TWEENOID_FRAME_LOOP_STATUS_ROWS_H_
#define TWEENOID_FRAME_LOOP_STATUS_ROWS_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tweenoid {

constexpr int kFrameRow = 9;
constexpr int kTriangleRow = 10;
constexpr int kSummaryRow = 11;
// The status rows follow the work at this pace, as the console refreshes.
constexpr std::chrono::milliseconds kRefreshPeriod{40};

class StatusRows {
 public:
  // For a run of frames 0 to `num_frames`, whose committed frames' passes
  // `passes_of` holds (it outlives the rows; it is read at frame k - 1 only
  // once frame k is in hand, so it holds that frame's passes then).
  StatusRows(int num_frames, const std::vector<int32_t>& passes_of)
      : num_frames_(num_frames), passes_of_(passes_of) {}

  // Frame `frame` is the one in hand and `passes` of its passes are done:
  // rows 9 and 10 as a run of one worker leaves them then. Writes only
  // the rows that change.
  void show(int frame, int32_t passes);

 private:
  int num_frames_;
  const std::vector<int32_t>& passes_of_;
  int shown_frame_ = -1;
  int shown_row_frame_ = -1;
  int32_t shown_passes_ = -1;
  size_t frame_width_ = 0;
  size_t triangle_width_ = 0;
};

// The summary on rows 11 and 12: "Operation complete" and `triangles`
// processed; the cursor ends at column 1 of row 13.
void show_summary(int64_t triangles);

}  // namespace tweenoid

#endif  // TWEENOID_FRAME_LOOP_STATUS_ROWS_H_
