/*
 * Checks how read_name and read_count take answers from a stream of bytes: what they store, which
 * Answer they return and which bytes they leave for the next question. TextAnswers feeds them from
 * a string, so a test can call a reader several times on one input and then compare rest() with
 * what should still be waiting. Targets that start with a known value show when nothing was
 * stored.
 */
#include "questions.h"

#include <gtest/gtest.h>

#include <string>

#include "morph_state.h"

namespace tweenoid {
namespace {

class TextAnswers : public AnswerSource {
 public:
  explicit TextAnswers(std::string text) : text_(std::move(text)) {}
  // The cast keeps bytes from 0x80 up positive where char is signed. Without it 0xFF would come
  // out as -1, the mark for the end of input.
  int peek() override { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
  // Doesn't check for the end: one take too many puts pos_ beyond size(), and substr in rest()
  // then throws std::out_of_range.
  void take() override { ++pos_; }
  std::string rest() const { return text_.substr(pos_); }

 private:
  std::string text_;
  size_t pos_ = 0;
};

TEST(QuestionsTest, NamesAreWordsAsScanfReadsThem) {
  struct Case {
    std::string input;
    std::vector<std::string> names;  // "" for nothing stored
    std::string rest;
  } cases[] = {
      {"cube.raw\n", {"cube.raw"}, "\n"},
      {"cube.raw sphere.raw\nout\n", {"cube.raw", "sphere.raw", "out"}, "\n"},  // two on one line
      {"\n\n  \t\r\n a\r\nb", {"a", "b"}, ""},  // empty lines answer nothing
      {"dir/f\xC3\xA9.raw\x80x y",
       {"dir/f\xC3\xA9.raw\x80x"},
       " y"},                         // bytes from 0x80 are word bytes
      {" only\n", {"only", ""}, ""},  // the input ends: nothing stored
  };
  for (const Case& c : cases) {
    TextAnswers in(c.input);
    for (const std::string& want : c.names) {
      char field[kNameMax + 1] = "untouched";
      std::string word;
      const Answer a = read_name(in, field, kNameMax, &word);
      if (want.empty()) {
        EXPECT_EQ(a, Answer::kNone) << c.input;
        EXPECT_STREQ(field, "untouched");
      } else {
        EXPECT_EQ(a, Answer::kStored) << c.input;
        EXPECT_EQ(std::string(field), want);
      }
    }
    EXPECT_EQ(in.rest(), c.rest) << c.input;
  }
  TextAnswers exact(std::string(12, 'n'));
  char small[13];
  std::string word;
  EXPECT_EQ(read_name(exact, small, 12, &word),
            Answer::kStored);  // twelve fit, the NUL is the 13th
  EXPECT_EQ(std::string(small), std::string(12, 'n'));
  TextAnswers longer(std::string(kNameMax + 1, 'x') + "\n");
  char field[kNameMax + 1] = "";
  EXPECT_EQ(read_name(longer, field, kNameMax, &word), Answer::kTooLong);
  // A name that is too long still comes back whole in word, while field keeps its empty string.
  EXPECT_EQ(word.size(), static_cast<size_t>(kNameMax) + 1);
  EXPECT_STREQ(field, "");
}

TEST(QuestionsTest, FrameCounts) {
  struct Case {
    std::string input;
    Answer answer;
    int16_t count;  // starting from 99
    std::string rest;
  } cases[] = {
      {"12\n", Answer::kStored, 12, "\n"},
      {"\n  +7 frames", Answer::kStored, 7, " frames"},
      {"-3", Answer::kStored, -3, ""},
      {"007", Answer::kStored, 7, ""},
      {"12abc", Answer::kStored, 12, "abc"},
      {"32767", Answer::kStored, 32767, ""},
      {"-32768", Answer::kStored, -32768, ""},
      {"abc", Answer::kStored, 99, "abc"},  // no digit: nothing stored
      {"-x", Answer::kStored, 99, "x"},
      {"32768", Answer::kOutOfRange, 99, ""},
      {"-40000", Answer::kOutOfRange, 99, ""},
      {"123456789012345678901234567890", Answer::kOutOfRange, 99, ""},
      {"  \n", Answer::kNone, 99, ""},
  };
  // A sign is taken before the next byte is known, and peek shows a single byte, so "-x" leaves
  // "x" where "abc" is left whole.
  for (const Case& c : cases) {
    TextAnswers in(c.input);
    int16_t count = 99;
    std::string typed;
    EXPECT_EQ(read_count(in, &count, &typed), c.answer) << c.input;
    EXPECT_EQ(count, c.count) << c.input;
    EXPECT_EQ(in.rest(), c.rest) << c.input;
  }
}

}  // namespace
}  // namespace tweenoid
