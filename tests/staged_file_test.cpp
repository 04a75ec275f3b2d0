/*
 * Checks that StagedFile collects output in a hidden temporary beside the target, that commit puts
 * it in place whole, and that a drop or a failure leaves no temporary behind. The StagedFile tests
 * go through create, write_all and commit as far as they need and destroy the object before
 * listing the directory, since the destructor clears away what was never committed. The last test
 * covers same_file, which must see through links and different spellings of a path.
 */
#include "platform/staged_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "status_assertions.h"
#include "temp_dir.h"

namespace tweenoid {
namespace {

using Names = std::vector<std::string>;

TEST(StagedFileTest, CommitReplacesTheFileInOneStep) {
  TempDir dir;
  // Longer than the new content, so writing over it in place would leave a tail that the
  // comparison below would catch.
  const std::string old = "the older and longer output of an earlier run";
  const std::string path = dir.write("out.stl", old);
  std::unique_ptr<StagedFile> f;
  ASSERT_TRUE(is_ok(StagedFile::create(path, &f)));
  // The temporary is hidden beside the final file, which is untouched yet.
  const std::string temp = f->temp_path();
  // Searching backwards from position 0 can match just at the start, which makes this a prefix
  // test.
  EXPECT_EQ(temp.rfind(dir.file(".out.stl.tmp-"), 0), 0u) << temp;
  // The length is explicit because construction from the bare literal would stop at the NUL, after
  // 7 of the 10 bytes.
  const std::string bytes("solid\r\n\0\x1a\xff", 10);  // binary: no line end or Ctrl-Z handling
  ASSERT_TRUE(is_ok(f->write_all(bytes)));
  EXPECT_EQ(read_file(path), old);
  ASSERT_TRUE(is_ok(f->commit()));
  f.reset();
  EXPECT_EQ(read_file(path), bytes);
  EXPECT_EQ(dir.names(), Names{"out.stl"});

  // It gets the mode of a newly created file, not mkstemp's 0600.
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // umask can be read only by setting it, so the second call puts the old value back. A mask of
  // 022 gives 0644.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(StagedFileTest, DroppedBeforeCommitLeavesNothing) {
  TempDir dir;
  {
    std::unique_ptr<StagedFile> unwritten;
    ASSERT_TRUE(is_ok(StagedFile::create(dir.file("a.gif"), &unwritten)));
  }
  {
    std::unique_ptr<StagedFile> written;
    ASSERT_TRUE(is_ok(StagedFile::create(dir.file("b.gif"), &written)));
    ASSERT_TRUE(is_ok(written->write_all("x")));
  }
  EXPECT_EQ(dir.names(), Names{});
}

TEST(StagedFileTest, FailuresTellTheReasonAndLeaveNoTemporary) {
  TempDir dir;
  std::unique_ptr<StagedFile> missing;
  const Status created = StagedFile::create(dir.file("no/out.png"), &missing);
  EXPECT_FALSE(created.ok());
  EXPECT_EQ(created.message(), dir.file("no/out.png") + ": No such file or directory");
  EXPECT_EQ(missing, nullptr);

  // A folder in the way: the temporary is made and written, then cannot
  // replace it.
  ASSERT_EQ(mkdir(dir.file("frame.obj").c_str(), 0777), 0);
  std::unique_ptr<StagedFile> f;
  ASSERT_TRUE(is_ok(StagedFile::create(dir.file("frame.obj"), &f)));
  ASSERT_TRUE(is_ok(f->write_all("x")));
  const Status committed = f->commit();
  EXPECT_FALSE(committed.ok());
  EXPECT_EQ(committed.message(), dir.file("frame.obj") + ": Is a directory");
  // Dropped first, so the check holds whether commit or the destructor removes the temporary.
  f.reset();
  EXPECT_EQ(dir.names(), Names{"frame.obj"});
}

TEST(StagedFileTest, SameFileByPathOrLink) {
  TempDir dir;
  const std::string a = dir.write("a.raw", "x");
  ASSERT_EQ(link(a.c_str(), dir.file("hard.raw").c_str()), 0);
  ASSERT_EQ(symlink(a.c_str(), dir.file("soft.raw").c_str()), 0);
  const struct {
    std::string first, second;
    bool same;
  } cases[] = {
      {a, a, true},
      {a, dir.file("sub/../a.raw"), true},
      {a, dir.file("hard.raw"), true},
      {a, dir.file("soft.raw"), true},
      {dir.file("new.raw"), dir.file("./new.raw"), true},  // neither there yet
      {a, dir.file("new.raw"), false},
      {dir.file("new.raw"), dir.file("other.raw"), false},
  };
  // No folder sub exists, so that spelling matches only if the dots are resolved in the path's
  // text.
  for (const auto& c : cases)
    EXPECT_EQ(same_file(c.first, c.second), c.same) << c.first << " " << c.second;
}

}  // namespace
}  // namespace tweenoid
