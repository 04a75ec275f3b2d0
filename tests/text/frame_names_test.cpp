#include "text/frame_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tweenoid {
namespace {

TEST(FrameNameTest, PrefixNumberAndSuffix) {
  struct Case {
    const char* output;
    int frame;
    const char* want;
  } cases[] = {
      {"cube", 0, "cube000.raw"},
      {"cube", 7, "cube007.raw"},
      {"spheres", 42, "sphere042.raw"},
      {"cube", 1000, "cube1000.raw"},
      {"abcdef", 32767, "abcdef32767.raw"},
      {"", 5, "005.raw"},
      {"out/frames", 1, "out/fr001.raw"},
      {"gr\xC3\xB6\xC3\x9F"
       "eXY",
       3,
       "gr\xC3\xB6\xC3\x9F"
       "eX003.raw"},  // six characters, not six bytes
  };
  for (const Case& c : cases) {
    char name[kFrameNameMax + 1];
    build_frame_name(c.output, c.frame, name);
    EXPECT_STREQ(name, c.want);
  }
}

// The prefix is the name's first six characters; the frame files rebuild
// every name from it.
TEST(FrameNameTest, PrefixAndNameFromIt) {
  // Six characters of four bytes each: the longest prefix.
  std::string widest;
  for (int i = 0; i < kPrefixChars; ++i) widest += "\xF0\x9F\x98\x80";
  struct Case {
    std::string output, prefix;
  } cases[] = {
      {"cube", "cube"},         {"spheres", "sphere"},  {"", ""},
      {"out/frames", "out/fr"}, {widest + "!", widest},
  };
  for (const Case& c : cases) {
    char prefix[kPrefixBytesMax + 1];
    EXPECT_EQ(frame_prefix(c.output.c_str(), prefix), c.prefix.size()) << c.output;
    EXPECT_EQ(prefix, c.prefix);
    for (int frame : {0, 42, 32767}) {
      char from_prefix[kFrameNameMax + 1], from_output[kFrameNameMax + 1];
      const char* end = put_frame_name(prefix, frame, from_prefix);
      build_frame_name(c.output.c_str(), frame, from_output);
      EXPECT_STREQ(from_prefix, from_output);
      EXPECT_EQ(end, from_prefix + std::strlen(from_prefix));
      EXPECT_LE(std::strlen(from_prefix), static_cast<size_t>(kFrameNameMax));
    }
  }
}

TEST(FrameNameTest, FrameNumbersAreTold) {
  struct Case {
    const char* text;
    bool number;
  } cases[] = {
      {"000", true},     {"042", true}, {"1000", true}, {"32767", true}, {"00", false},
      {"123456", false}, {"", false},   {"12a", false}, {"-12", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_frame_number(c.text, c.text + std::strlen(c.text)), c.number) << c.text;
  }
  const struct {
    int frame;
    const char* digits;
  } numbers[] = {{0, "000"}, {7, "007"}, {999, "999"}, {1000, "1000"}, {32767, "32767"}};
  for (const auto& n : numbers) {
    char digits[kFrameDigitsMax + 1];
    const char* end = put_frame_number(n.frame, digits);
    EXPECT_TRUE(is_frame_number(digits, end)) << n.frame;
    EXPECT_EQ(std::string(digits, static_cast<size_t>(end - digits)), n.digits);
  }
}

// A temporary's name: ".", the frame file's own name, the mark and the
// process number, in the frame's folder.
TEST(FrameNameTest, TemporaryNames) {
  struct Case {
    const char* prefix;
    long pid;
    int frame;
    const char* want;
  } cases[] = {
      {"cube", 4711, 7, ".cube007.raw.tmp-4711"},
      {"out/fr", 2147483647, 1000, "out/.fr1000.raw.tmp-2147483647"},
      {"", 1, 0, ".000.raw.tmp-1"},
  };
  for (const Case& c : cases) {
    TemporaryNames names;
    temporary_names(c.prefix, c.pid, &names);
    char name[kTemporaryNameMax + 1];
    put_temporary_name(names, c.frame, name);
    EXPECT_STREQ(name, c.want);
  }
}

// The temporaries of other runs are told by their names alone: one of the
// prefix, a frame number, the mark and a process number.
TEST(FrameNameTest, TemporariesOfThisPrefixAndTheirProcessNumbers) {
  struct Case {
    const char* name;
    long pid;
  } cases[] = {
      {".cube007.raw.tmp-4711", 4711},
      {".cube32767.raw.tmp-1", 1},
      {".cube007.raw.tmp-2147483647", 2147483647},
      {".cube007.raw.tmp-2147483648", -1},            // out of range
      {".cube007.raw.tmp-99999999999999999999", -1},  // too long
      {".cube007.raw.tmp-0", -1},
      {".cube007.raw.tmp-", -1},
      {".cube007.raw.tmp-12x", -1},
      {".cube07.raw.tmp-12", -1},      // two digits: no frame number
      {".cube123456.raw.tmp-12", -1},  // six
      {".cubes007.raw.tmp-12", -1},    // another prefix
      {"cube007.raw.tmp-12", -1},      // not hidden
      {".cube007.raw", -1},
      {".cube007.raw.tmp-XXXXXX", -1},  // a staged file's
  };
  for (const Case& c : cases) EXPECT_EQ(temporary_pid(c.name, "cube"), c.pid) << c.name;
}

}  // namespace
}  // namespace tweenoid
