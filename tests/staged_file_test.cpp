#include "platform/staged_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace tweenoid {
namespace {

using Names = std::vector<std::string>;

TEST(StagedFileTest, CommitReplacesTheFileInOneStep) {
  TempDir dir;
  const std::string path = dir.write("out.png", "old");
  auto f = StagedFile::create(path);
  ASSERT_TRUE(f);
  // The temporary is hidden beside the final file, which is untouched yet.
  const std::string temp = f->temp_path();
  EXPECT_EQ(temp.rfind(dir.file(".out.png.tmp-"), 0), 0u) << temp;
  ASSERT_TRUE(f->write_all("new bytes"));
  EXPECT_EQ(read_file(path), "old");
  ASSERT_TRUE(f->commit());
  f.reset();
  EXPECT_EQ(read_file(path), "new bytes");
  EXPECT_EQ(dir.names(), Names{"out.png"});

  // It gets the mode of a newly created file, not mkstemp's 0600.
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(StagedFileTest, DroppedBeforeCommitLeavesNothing) {
  TempDir dir;
  { auto unwritten = StagedFile::create(dir.file("a.gif")); }
  {
    auto written = StagedFile::create(dir.file("b.gif"));
    ASSERT_TRUE(written->write_all("x"));
  }
  EXPECT_EQ(dir.names(), Names{});
}

TEST(StagedFileTest, MissingFolderFailsWithErrno) {
  TempDir dir;
  errno = 0;
  EXPECT_FALSE(StagedFile::create(dir.file("no/out.png")));
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace tweenoid
