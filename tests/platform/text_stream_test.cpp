#include "platform/text_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/os_test_helper.h"
#include "platform/text_stream_test_helper.h"
#include "support/temp_dir.h"

namespace tweenoid {
namespace {

// Everything a reader delivers, filling until the end.
std::string drain(TextReader& in) {
  std::string got;
  for (;;) {
    got.append(in.cur(), in.limit());
    in.consume_to(in.limit());
    if (!in.fill()) return got;
  }
}

TEST(TextReaderTest, DropsCarriageReturnsAndStopsAtCtrlZ) {
  struct Case {
    std::string bytes, want;
  } cases[] = {
      {"1 2\r\n3\r\n", "1 2\n3\n"},
      {"\r\r\r", ""},
      {"a\rb\x1A"
       "after",
       "ab"},
      {"\x1A"
       "1 2 3",
       ""},
      {"no line end", "no line end"},
  };
  for (const Case& c : cases) {
    for (size_t chunk : {size_t{1}, size_t{3}, kStreamBlock}) {
      auto in = reader_from_memory(c.bytes, "m", chunk);
      EXPECT_EQ(drain(*in), c.want) << c.want << " in chunks of " << chunk;
      EXPECT_TRUE(in->eof());
      EXPECT_EQ(in->failure(), TextReader::Failure::kNone);
    }
  }
}

TEST(TextReaderTest, IndicatorIsSetByTheFirstReadPastTheEnd) {
  auto in = reader_from_memory("xy");
  EXPECT_FALSE(in->eof());
  ASSERT_TRUE(in->fill());
  EXPECT_FALSE(in->eof());
  in->consume_to(in->limit());
  EXPECT_FALSE(in->fill());
  EXPECT_TRUE(in->eof());
  EXPECT_FALSE(in->fill());  // and stays set
}

TEST(TextReaderTest, DirectoryOpensButFailsToRead) {
  int error = 0;
  auto in = TextReader::open(".", &error);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->status().kind, FileKind::kDirectory);
  EXPECT_FALSE(in->fill());
  EXPECT_TRUE(in->eof());
  EXPECT_EQ(in->failure(), TextReader::Failure::kRead);
  EXPECT_NE(in->error_number(), 0);
  EXPECT_EQ(TextReader::open("/nonexistent/x.raw", &error), nullptr);
  EXPECT_EQ(error, ENOENT);
}

// A place no longer in the buffer is counted by reading the file again: an
// interrupted or short read on the way changes nothing, a failed one gives
// the first line of the buffer.
TEST(TextReaderTest, TheLineOfAPlaceBeforeTheBufferIsCountedAgain) {
  TempDir dir;
  std::string text;
  for (int line = 1; line <= 5000; ++line) text += "1 2\r\n";  // 4 data bytes a line
  const std::string path = dir.write("lines.raw", text);
  int error = 0;
  auto in = TextReader::open(path.c_str(), &error);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(drain(*in).size(), 5000u * 4);
  const uint64_t at_line_1234 = 1233 * 4 + 2;
  struct Case {
    int error;
    uint64_t line;
  } cases[] = {{0, 1234},
               {EINTR, 1234},
               {os::kShortTransfer, 1234},
               {EIO, 5001}};  // the buffer, drained, begins after the last line
  for (const Case& c : cases) {
    os::clear_faults();
    if (c.error != 0) os::plan_fault(os::Call::kRead, 1, c.error);
    EXPECT_EQ(in->line_at(at_line_1234), c.line) << "error " << c.error;
  }
  os::clear_faults();
}

}  // namespace
}  // namespace tweenoid
