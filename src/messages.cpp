/*
 * Builds failure messages as returned strings and prints nothing. Each function words its own text
 * and passes it to failure_text() for the prefix, some by way of object_message(). File names and
 * typed answers go through shown_text() or quoted_answer() on the way, while `what` strings are
 * inserted as they are.
 */
#include "messages.h"

#include <cstring>
#include <string_view>

#include "text/cp437.h"
#include "text/message_text.h"

namespace tweenoid {

namespace {

// A failure message: the sigma glyph, a blank and `what`.
std::string failure_text(std::string_view what) {
  return std::string(kSigmaGlyph) + " " + std::string(what);
}

}  // namespace

std::string name_too_long_message(const std::string& word, int max) {
  // The length isn't checked here: `max` only appears in the text.
  return failure_text("Name longer than " + std::to_string(max) + " bytes: " + quoted_answer(word));
}

std::string count_out_of_range_message(const std::string& typed) {
  // The range is that of int16_t, the type of MorphState's num_frames.
  return failure_text("Frame count " + quoted_answer(typed) + " is outside -32768 to 32767");
}

std::string object_message(int object, const std::string& what) {
  // `what` must carry on the sentence and have its names escaped already, as changed_message()
  // does: object 2 gives "Object 2 input file NAME changed during the run".
  return failure_text("Object " + std::to_string(object) + " input file " + what);
}

std::string cannot_message(const char* what, int object) {
  return failure_text(std::string("Cannot ") + what + " object " + std::to_string(object) +
                      " input file");
}

std::string changed_message(int object, const std::string& name) {
  return object_message(object, shown_text(name) + " changed during the run");
}

std::string not_again_message(int object, const std::string& name, bool fifo) {
  return object_message(object, shown_text(name) + " is a " + (fifo ? "pipe" : "socket") +
                                    ", which can't be read again from its start for every frame");
}

std::string overwrite_message(const std::string& frame_name, int object, const std::string& name) {
  return failure_text("Frame file " + shown_text(frame_name) + " would overwrite object " +
                      std::to_string(object) + " input file " + shown_text(name));
}

std::string cannot_tell_message(const std::string& frame_name, int error) {
  // strerror() may reuse its buffer on a later call, so its text is copied into the message at
  // once.
  return failure_text("Cannot tell whether frame file " + shown_text(frame_name) +
                      " is an object file: " + std::strerror(error));
}

std::string cannot_create_message() { return failure_text("Cannot create output object file"); }

std::string cannot_write_message() { return failure_text("Cannot write output object file"); }

std::string memory_message() { return failure_text("Not enough memory for the run"); }

}  // namespace tweenoid
