/*
 * Formats and redraws a single status line. Worker threads call step() at the same time, so the
 * mutex guards the counters and the drawing. The clock runs from the constructor and start()
 * leaves it alone, so the time shown covers all stages so far.
 */
#include "view/progress_bar.h"

#include <cstdio>

namespace tweenoid {

std::string format_progress(std::string_view label, size_t done, size_t total, double seconds) {
  const int digits = static_cast<int>(std::to_string(total).size());
  char counts[64];
  std::snprintf(counts, sizeof counts, " %*zu/%zu [", digits, done, total);
  // Division rounds down, so 5 of 10 fills 12 cells and 9 of 10 fills 21; a stage of no steps
  // shows a full bar instead of dividing by zero.
  const size_t filled = total == 0 ? kBarWidth : done * kBarWidth / total;
  std::string line(label);
  line += counts;
  line.append(filled, '#');
  line.append(kBarWidth - filled, ' ');
  char time[32];
  if (seconds < 60) {
    std::snprintf(time, sizeof time, "] %.1f s", seconds);
  } else {
    // Fractions are dropped, so 65.9 seconds shows as 1:05.
    const long s = static_cast<long>(seconds);
    std::snprintf(time, sizeof time, "] %ld:%02ld", s / 60, s % 60);
  }
  line += time;
  return line;
}

ProgressBar::ProgressBar(std::FILE* out, bool enabled)
    : out_(out), enabled_(enabled), begin_(std::chrono::steady_clock::now()) {}

void ProgressBar::start(std::string_view label, size_t total) {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  label_ = label;
  done_ = 0;
  total_ = total;
  draw_locked(std::chrono::steady_clock::now());
}

void ProgressBar::step() {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  ++done_;
  const auto now = std::chrono::steady_clock::now();
  if (done_ == total_ || now - last_draw_ >= kRedrawInterval) draw_locked(now);
}

void ProgressBar::finish() {
  if (!enabled_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (drawn_length_ > 0) std::fputc('\n', out_);
  std::fflush(out_);
  // With the length back at 0, a second finish() adds no empty line.
  drawn_length_ = 0;
}

void ProgressBar::draw_locked(std::chrono::steady_clock::time_point now) {
  const double seconds = std::chrono::duration<double>(now - begin_).count();
  std::string line = format_progress(label_, done_, total_, seconds);
  // Measured before the padding, so that the blanks don't count as text to be covered next time.
  const size_t length = line.size();
  // Blank out what a longer line before left on screen.
  if (length < drawn_length_) line.append(drawn_length_ - length, ' ');
  std::fprintf(out_, "\r%s", line.c_str());
  std::fflush(out_);
  drawn_length_ = length;
  last_draw_ = now;
}

}  // namespace tweenoid
