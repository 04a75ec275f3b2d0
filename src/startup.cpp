#include "startup.h"

#include <string>

#include "frame_loop.h"
#include "morph_state.h"
#include "platform/console.h"
#include "platform/extended.h"
#include "platform/std_streams.h"
#include "questions.h"
#include "text/message_text.h"

namespace tweenoid {

namespace {

constexpr int kBannerColor = 15;        // white
constexpr int kStatusColor = 7;         // light grey
constexpr char kVersion[] = "0.2\xE1";  // "0.2ß": the code page 437 beta sign
constexpr char kDate[] = "Sep 09 1993";
// Asks for a name; returns false (the message written) when it is too long.
bool ask_name(const char* prompt, char* field) {
  write_stdout(prompt);
  std::string word;
  if (read_name(standard_input(), field, kNameMax, &word) == Answer::kTooLong) {
    report_failure(failure_text("Name longer than " + std::to_string(kNameMax) +
                                " bytes: " + quoted_answer(word)));
    return false;
  }
  return true;
}

}  // namespace

int startup() {
  ensure_extended_mode();
  console_open();
  MorphState& m = morph;
  clrscr();
  textcolor(kBannerColor);
  cprintf("Tweenoid v%s - %s\r\n", kVersion, kDate);
  cprintf("Linear morph of triangle objects\r\n\r\n");
  textcolor(kStatusColor);
  if (!ask_name("First object filename: ", m.obj_1)) return 1;
  if (!ask_name("Second object filename: ", m.obj_2)) return 1;
  if (!ask_name("Output filename: ", m.output)) return 1;
  write_stdout("How many frames to generate:");
  std::string typed;
  if (read_count(standard_input(), &m.num_frames, &typed) == Answer::kOutOfRange) {
    report_failure(
        failure_text("Frame count " + quoted_answer(typed) + " is outside -32768 to 32767"));
    return 1;
  }
  write_stdout("\n\n");
  const int result = processor();
  console_close();
  flush_stdout();
  return result;
}

}  // namespace tweenoid
