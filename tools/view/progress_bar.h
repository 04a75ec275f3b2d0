// The progress bar of tweenoid-view on standard error: frames done of all
// and the time so far, redrawn in place with a carriage return at most
// every kRedrawInterval. It draws only when told to (the caller passes
// whether standard error is a terminal); otherwise it is silent.
#ifndef TWEENOID_VIEW_PROGRESS_BAR_H_
#define TWEENOID_VIEW_PROGRESS_BAR_H_

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace tweenoid {

constexpr std::chrono::milliseconds kRedrawInterval{100};
constexpr int kBarWidth = 24;

// One line of the bar, without the carriage return: the label, done/total
// (done padded to total's width, so the line does not jitter), a bar of
// kBarWidth cells and the elapsed time ("4.2 s", from a minute on "1:05").
std::string format_progress(std::string_view label, size_t done, size_t total, double seconds);

class ProgressBar {
 public:
  // The clock starts here. Nothing is written to `out` unless `enabled`.
  ProgressBar(std::FILE* out, bool enabled);

  // Begins a stage of `total` steps called `label`, drawn at once.
  void start(std::string_view label, size_t total);

  // Counts one step of the stage; safe to call from any thread. Redraws
  // when kRedrawInterval has passed since the last drawing, and at the
  // last step.
  void step();

  // Ends the line if anything was drawn, so that what is written next
  // starts on a line of its own.
  void finish();

 private:
  void draw_locked(std::chrono::steady_clock::time_point now);

  std::FILE* out_;
  bool enabled_;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point begin_;
  std::chrono::steady_clock::time_point last_draw_;
  std::string label_;
  size_t done_ = 0;
  size_t total_ = 0;
  size_t drawn_length_ = 0;  // of the line on screen, 0 when none
};

}  // namespace tweenoid

#endif  // TWEENOID_VIEW_PROGRESS_BAR_H_
