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
  const std::string old = "the older and longer output of an earlier run";
  const std::string path = dir.write("out.stl", old);
  auto f = StagedFile::create(path);
  ASSERT_TRUE(f);
  // The temporary is hidden beside the final file, which is untouched yet.
  const std::string temp = f->temp_path();
  EXPECT_EQ(temp.rfind(dir.file(".out.stl.tmp-"), 0), 0u) << temp;
  const std::string bytes("solid\r\n\0\x1a\xff", 10);  // binary: no line end or Ctrl-Z handling
  ASSERT_TRUE(f->write_all(bytes));
  EXPECT_EQ(read_file(path), old);
  ASSERT_TRUE(f->commit());
  f.reset();
  EXPECT_EQ(read_file(path), bytes);
  EXPECT_EQ(dir.names(), Names{"out.stl"});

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

TEST(StagedFileTest, FailuresLeaveErrnoAndNoTemporary) {
  TempDir dir;
  errno = 0;
  EXPECT_FALSE(StagedFile::create(dir.file("no/out.png")));
  EXPECT_EQ(errno, ENOENT);

  // A folder in the way: the temporary is made and written, then cannot
  // replace it.
  ASSERT_EQ(mkdir(dir.file("frame.obj").c_str(), 0777), 0);
  auto f = StagedFile::create(dir.file("frame.obj"));
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->write_all("x"));
  errno = 0;
  EXPECT_FALSE(f->commit());
  EXPECT_EQ(errno, EISDIR);
  f.reset();
  EXPECT_EQ(errno, EISDIR);  // removing the temporary keeps it for the caller
  EXPECT_EQ(dir.names(), Names{"frame.obj"});
}

}  // namespace
}  // namespace tweenoid
