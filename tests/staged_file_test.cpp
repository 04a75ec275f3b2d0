#include "staged_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "view_test_support.h"

namespace tweenoid {
namespace {

TEST(StagedFileTest, CommitReplacesTheFileInOneStep) {
  TempFolder dir;
  write_text(dir / "out.png", "old");
  auto f = StagedFile::create(dir / "out.png");
  ASSERT_TRUE(f);
  // The temporary is hidden beside the final file, which is untouched yet.
  const std::string temp = f->temp_path();
  EXPECT_EQ(temp.rfind(dir / ".out.png.tmp-", 0), 0u) << temp;
  ASSERT_TRUE(f->write_all("new bytes"));
  EXPECT_EQ(read_text(dir / "out.png"), "old");
  ASSERT_TRUE(f->commit());
  f.reset();
  EXPECT_EQ(read_text(dir / "out.png"), "new bytes");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.png"});

  // It gets the mode of a newly created file, not mkstemp's 0600.
  struct stat st;
  ASSERT_EQ(stat((dir / "out.png").c_str(), &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(StagedFileTest, DroppedBeforeCommitLeavesNothing) {
  TempFolder dir;
  { auto unwritten = StagedFile::create(dir / "a.gif"); }
  {
    auto written = StagedFile::create(dir / "b.gif");
    ASSERT_TRUE(written->write_all("x"));
  }
  EXPECT_EQ(dir.names(), std::vector<std::string>{});
}

TEST(StagedFileTest, MissingFolderFailsWithErrno) {
  TempFolder dir;
  errno = 0;
  EXPECT_FALSE(StagedFile::create(dir / "no/out.png"));
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace tweenoid
