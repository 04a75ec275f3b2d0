/*
 * Checks stat_file() on one temporary file through its life: found twice with equal content, then
 * missing once unlinked.
 */
#include "platform/file_status.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.h"

namespace tweenoid {
namespace {

TEST(FileStatusTest, FindsFilesAndTellsMissingOnes) {
  TempDir dir;
  const std::string file = dir.write("writer.raw", "x\r\n");
  const char* path = file.c_str();
  int error = 0;
  FileStatus a, b;
  EXPECT_EQ(stat_file(path, &a, &error), Lookup::kFound);
  EXPECT_EQ(stat_file(path, &b, &error), Lookup::kFound);
  EXPECT_TRUE(a.same_content(b));
  // The x, the carriage return and the line feed: size counts raw bytes.
  EXPECT_EQ(a.size, 3);
  // The system reports ENOTDIR here, not ENOENT; both must count as missing.
  EXPECT_EQ(stat_file((std::string(path) + "/below").c_str(), &a, &error),
            Lookup::kMissing);  // not a folder
  EXPECT_EQ(unlink(path), 0);
  EXPECT_EQ(stat_file(path, &a, &error), Lookup::kMissing);
}

}  // namespace
}  // namespace tweenoid
