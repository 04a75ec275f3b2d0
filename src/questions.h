// Reading the answers to the four questions, as scanf reads "%s" and "%d":
// whitespace (space, tab, line feed, vertical tab, form feed, carriage
// return) is skipped, so empty lines answer nothing and the read waits on;
// an answer ends at the first byte that cannot continue it, and that byte
// and the rest of the line stay for the next read.
#ifndef TWEENOID_QUESTIONS_H_
#define TWEENOID_QUESTIONS_H_

#include <cstdint>
#include <string>

namespace tweenoid {

// Where the answers come from: standard input in the program, text in tests.
class AnswerSource {
 public:
  virtual ~AnswerSource() = default;
  virtual int peek() = 0;  // the next byte, or -1 at the end
  virtual void take() = 0;
};

// Standard input, through the console-aware streams.
AnswerSource& standard_input();

enum class Answer {
  kStored,      // the answer is in the field
  kNone,        // the input ended first: nothing stored
  kTooLong,     // a name longer than `max` bytes: nothing stored
  kOutOfRange,  // a frame count outside -32768 to 32767: nothing stored
};

// Reads one word (any run of bytes that are not whitespace, bytes from 0x80
// up included) into `field`, which has room for `max` bytes and a NUL.
// `*word` gets the word as read, even when it is too long.
Answer read_name(AnswerSource& in, char* field, size_t max, std::string* word);

// Reads a whole decimal integer (an optional sign, then digits; leading
// zeros allowed) into `*count`. Without a digit nothing is stored and the
// answer counts as given (kStored). `*typed` gets the text read.
Answer read_count(AnswerSource& in, int16_t* count, std::string* typed);

}  // namespace tweenoid

#endif  // TWEENOID_QUESTIONS_H_
