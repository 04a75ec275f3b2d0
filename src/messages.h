// The program's failure messages, each in code page 437 with its sigma
// glyph ("Σ Cannot open object 1 input file"), made here and nowhere else,
// and printed by report_failure() (platform/std_streams.h). Names and
// answers from outside are shown with their control characters escaped.
#ifndef TWEENOID_MESSAGES_H_
#define TWEENOID_MESSAGES_H_

#include <string>

namespace tweenoid {

// --- The questions.

// The name `word` typed is longer than `max` bytes.
std::string name_too_long_message(const std::string& word, int max);

// The frame count `typed` is outside -32768 to 32767.
std::string count_out_of_range_message(const std::string& typed);

// --- The frame loop.

// "Object 1 input file " (or 2) and `what`.
std::string object_message(int object, const std::string& what);

// "Cannot open object 1 input file", with `what` "open" or "read".
std::string cannot_message(const char* what, int object);

// The object `name` changed during the run.
std::string changed_message(int object, const std::string& name);

// The object `name` is a pipe (or, not `fifo`, a socket): it can't be read
// again for every frame.
std::string not_again_message(int object, const std::string& name, bool fifo);

// The frame file `frame_name` would overwrite object `object`, `name`.
std::string overwrite_message(const std::string& frame_name, int object, const std::string& name);

// Whether the frame file `frame_name` is an object file can't be told, for
// the reason `error` (an errno value).
std::string cannot_tell_message(const std::string& frame_name, int error);

// A frame file can't be created, or written.
std::string cannot_create_message();
std::string cannot_write_message();

// Memory is short even for one worker.
std::string memory_message();

}  // namespace tweenoid

#endif  // TWEENOID_MESSAGES_H_
