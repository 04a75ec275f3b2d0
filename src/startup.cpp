#include "startup.h"

#include <string>

#include "frame_loop.h"
#include "messages.h"
#include "morph_state.h"
#include "platform/console.h"
#include "platform/std_streams.h"
#include "platform/x87.h"
#include "questions.h"
#include "text/status.h"

namespace tweenoid {

namespace {

constexpr int kBannerColor = 15;        // white
constexpr int kStatusColor = 7;         // light grey
constexpr char kVersion[] = "0.2\xE1";  // "0.2ß": the code page 437 beta sign
constexpr char kDate[] = "Sep 09 1993";

// Asks for a name. Fails when it is too long.
Status ask_name(const char* prompt, char* field) {
  write_stdout(prompt);
  std::string word;
  if (read_name(standard_input(), field, kNameMax, &word) == Answer::kTooLong)
    return Status::error(name_too_long_message(word, kNameMax));
  return Status();
}

// Asks the four questions and stores the answers in the Morph state. Fails
// with the message of an answer that does not fit.
Status ask_questions(MorphState& m) {
  Status asked = ask_name("First object filename: ", m.obj_1);
  if (asked.ok()) asked = ask_name("Second object filename: ", m.obj_2);
  if (asked.ok()) asked = ask_name("Output filename: ", m.output);
  if (!asked.ok()) return asked;
  write_stdout("How many frames to generate:");
  std::string typed;
  if (read_count(standard_input(), &m.num_frames, &typed) == Answer::kOutOfRange)
    return Status::error(count_out_of_range_message(typed));
  return Status();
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
  const Status asked = ask_questions(m);
  if (!asked.ok()) {
    report_failure(asked.message());
    return 1;
  }
  write_stdout("\n\n");
  const int result = processor();
  console_close();
  flush_stdout();
  return result;
}

}  // namespace tweenoid
