/*
 * Turns a stream of bytes into answers, peeking at each byte and taking it only once it is known
 * to belong. Both readers empty the caller's text, skip whitespace, then gather the answer into
 * that text. The caller's field is written last, after the length or range check, so a refused
 * answer leaves it untouched.
 */
#include "questions.h"

#include <cstring>

#include "platform/std_streams.h"
#include "text/ascii.h"

namespace tweenoid {

namespace {

// Beyond this a count is out of range whatever digits follow.
constexpr long kCountCap = 1000000;

class StandardInput : public AnswerSource {
 public:
  int peek() override { return peek_stdin(); }
  void take() override { take_stdin(); }
};

// Skips whitespace; returns false at the end of the input.
bool skip_space(AnswerSource& in) {
  int c;
  while ((c = in.peek()) >= 0 && is_space(c)) in.take();
  return c >= 0;
}

}  // namespace

AnswerSource& standard_input() {
  static StandardInput in;
  return in;
}

Answer read_name(AnswerSource& in, char* field, size_t max, std::string* word) {
  word->clear();
  if (!skip_space(in)) return Answer::kNone;
  for (int c = in.peek(); c >= 0 && !is_space(c); c = in.peek()) {
    word->push_back(static_cast<char>(c));
    in.take();
  }
  // A word of exactly `max` bytes fits: its NUL goes to field[max].
  if (word->size() > max) return Answer::kTooLong;
  std::memcpy(field, word->data(), word->size());
  field[word->size()] = '\0';
  return Answer::kStored;
}

Answer read_count(AnswerSource& in, int16_t* count, std::string* typed) {
  typed->clear();
  if (!skip_space(in)) return Answer::kNone;
  int c = in.peek();
  bool neg = false;
  if (c == '+' || c == '-') {
    neg = c == '-';
    typed->push_back(static_cast<char>(c));
    in.take();
    c = in.peek();
  }
  if (!is_digit(c)) return Answer::kStored;  // no digit: nothing stored, the count stays
  long v = 0;
  for (; is_digit(c); c = in.peek()) {
    typed->push_back(static_cast<char>(c));
    // Once v reaches the cap it stops growing, so it can't overflow, but further digits are still
    // taken: 99999999 stays at 9999999 and is refused.
    if (v < kCountCap) v = v * 10 + (c - '0');
    in.take();
  }
  if (neg) v = -v;
  if (v < INT16_MIN || v > INT16_MAX) return Answer::kOutOfRange;
  *count = static_cast<int16_t>(v);
  return Answer::kStored;
}

}  // namespace tweenoid
