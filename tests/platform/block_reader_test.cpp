/*
 * Cuts small files into blocks at several capacities and checks that the blocks, put together,
 * give the file's data. read_blocks drives the reader until it reports something other than kMore,
 * and keeps each block with its offset and any read error. The tests then look at where blocks
 * end, what stops the reading, and how offsets map to lines.
 */
#include "platform/block_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/os_test_helper.h"
#include "support/temp_dir.h"

namespace tweenoid {
namespace {

constexpr size_t kPadding = 8;

// blocks[i] begins at offsets[i] in the data; after starts as kMore so that the reading loop is
// entered.
struct Read {
  std::vector<std::string> blocks;
  std::vector<uint64_t> offsets;
  BlockReader::After after = BlockReader::After::kMore;
  int read_error = 0;
};

// Every block of the file at `path`, `capacity` bytes at a time.
Read read_blocks(const std::string& path, size_t capacity, size_t carry_max) {
  int error = 0;
  auto in = BlockReader::open(path.c_str(), &error);
  EXPECT_NE(in, nullptr) << path;
  Read r;
  std::vector<char> buf(capacity + kPadding);
  // The cap of 10000 blocks makes a reader that never reports an end fail the test instead of
  // hanging it.
  while (r.after == BlockReader::After::kMore && r.blocks.size() < 10000) {
    size_t size = 0;
    uint64_t offset = 0;
    r.after = in->next(buf.data(), capacity, kPadding, carry_max, &size, &offset);
    r.blocks.emplace_back(buf.data(), size);
    r.offsets.push_back(offset);
    // The padding lies past the counted size, which is why the buffer has kPadding more bytes than
    // the capacity passed.
    EXPECT_EQ(std::string(buf.data() + size, kPadding), std::string(kPadding, ' '));
  }
  r.read_error = in->read_error();
  return r;
}

std::string joined(const Read& r) {
  std::string s;
  for (const std::string& b : r.blocks) s += b;
  return s;
}

TEST(BlockReaderTest, BlocksEndAfterWhitespaceAndHoldTheData) {
  TempDir dir;
  struct Case {
    std::string text, data;
  } cases[] = {
      {"1 2 3\n4 5 6\n7 8 9\n\n10 11 12\n13 14 15\n16 17 18\n", ""},
      {"1.5 -2.25\r\n3 4\r\n\r\n", "1.5 -2.25\n3 4\n\n"},
      {"12\r34 5 6\x1A 7 8 9", "1234 5 6"},  // a CR inside a number joins it
      {"", ""},
      {"123456", ""},  // no whitespace at all, and the data ends
  };
  for (const Case& c : cases) {
    // An empty data field means the text comes back unchanged; the others lose their carriage
    // returns and whatever follows a 0x1A.
    const std::string want = c.data.empty() ? c.text : c.data;
    const std::string path = dir.write("obj.raw", c.text);
    for (size_t capacity : {16, 17, 64, 1024}) {
      const Read r = read_blocks(path, capacity, 7);
      EXPECT_EQ(r.after, BlockReader::After::kEnd) << c.text;
      EXPECT_EQ(joined(r), want) << c.text << " in blocks of " << capacity;
      uint64_t at = 0;
      for (size_t i = 0; i < r.blocks.size(); ++i) {
        EXPECT_EQ(r.offsets[i], at);
        at += r.blocks[i].size();
        // Every block but the last ends after whitespace.
        if (i + 1 < r.blocks.size() && !r.blocks[i].empty()) {
          EXPECT_TRUE(std::isspace(static_cast<unsigned char>(r.blocks[i].back())))
              << "block " << i << " of " << c.text;
        }
      }
    }
  }
}

TEST(BlockReaderTest, ARunTooLongToCarryIsLeftWhereItBegins) {
  TempDir dir;
  const std::string text = "1 2 3 1-2-3-4-5-6-7-8-9 4 5";
  // The run starts at offset 6, so a block of 16 has room for 10 of its 17 characters, more than
  // the 7 that may be carried over.
  const Read r = read_blocks(dir.write("obj.raw", text), 16, 7);
  EXPECT_EQ(r.after, BlockReader::After::kLongRun);
  EXPECT_EQ(joined(r), "1 2 3 ");
  EXPECT_EQ(r.offsets.back() + r.blocks.back().size(), 6u);  // where the run begins
}

TEST(BlockReaderTest, LinesHeadAndReadFailures) {
  TempDir dir;
  const std::string path = dir.write("obj.raw", "a\r\nb\nc d\n\ne");
  int error = 0;
  auto in = BlockReader::open(path.c_str(), &error);
  ASSERT_NE(in, nullptr);
  char buf[64 + kPadding];
  size_t size;
  uint64_t offset;
  EXPECT_EQ(in->next(buf, 64, kPadding, 7, &size, &offset), BlockReader::After::kEnd);
  EXPECT_EQ(in->head(), "a\nb\nc d\n\ne");
  // Data offsets do not count carriage returns.
  EXPECT_EQ(in->line_at(0), 1u);
  // Offset 2 is the "b": the data before it is "a\n", although the file has three bytes there.
  EXPECT_EQ(in->line_at(2), 2u);
  EXPECT_EQ(in->line_at(6), 3u);
  EXPECT_EQ(in->line_at(9), 5u);
  EXPECT_EQ(BlockReader::open(dir.file("missing.raw").c_str(), &error), nullptr);
  EXPECT_EQ(error, ENOENT);
  os::clear_faults();
  os::plan_fault(os::Call::kRead, 2, EIO);
  std::string big;
  for (int i = 0; i < 100; ++i) big += "1 ";
  const Read r = read_blocks(dir.write("big.raw", big), 64, 7);
  os::clear_faults();
  // A failed read also ends in kEnd, so only read_error tells it from a real end of file. The 64
  // bytes are 32 whole "1 " pairs, which leaves nothing to carry.
  EXPECT_EQ(r.after, BlockReader::After::kEnd);
  EXPECT_EQ(r.read_error, EIO);
  EXPECT_EQ(joined(r).size(), 64u);  // the data before the failure
}

}  // namespace
}  // namespace tweenoid
