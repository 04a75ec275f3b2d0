/*
 * Checks write_file_atomically() on real files in a temporary folder: a success must replace the
 * old content whole, and a failure must report the path and the system's reason. Both tests list
 * the folder afterwards, so a stray temporary file shows up.
 */
#include "convert/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "temp_dir.h"

namespace tweenoid {
namespace {

using Names = std::vector<std::string>;

TEST(AtomicFileTest, WritesExactBytesOverAnOldFileAndLeavesNothingElse) {
  TempDir scratch;
  const std::string path = scratch.write("out.stl", "old and longer than the new one");
  // The length is given because the literal holds a zero byte, where a plain C string would end:
  // five letters and five more bytes.
  const std::string bytes("solid\r\n\0\x1a\xff", 10);  // binary: no line end or Ctrl-Z handling
  std::string error;
  ASSERT_TRUE(write_file_atomically(path, bytes, &error)) << error;
  EXPECT_EQ(read_file(path), bytes);
  EXPECT_EQ(scratch.names(), Names{"out.stl"});

  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // umask() tells the old mask only while setting a new one, so the next line puts it back.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);  // not mkstemp's 0600
}

TEST(AtomicFileTest, FailureNamesThePathAndLeavesNoTemporaryFile) {
  TempDir scratch;
  std::string error;
  EXPECT_FALSE(write_file_atomically(scratch.file("no/such/folder.obj"), "x", &error));
  EXPECT_EQ(error, scratch.file("no/such/folder.obj") + ": No such file or directory");

  // A folder in the way: the temporary file is made, then cannot replace it.
  ASSERT_EQ(::mkdir(scratch.file("frame.obj").c_str(), 0777), 0);
  EXPECT_FALSE(write_file_atomically(scratch.file("frame.obj"), "x", &error));
  EXPECT_EQ(error, scratch.file("frame.obj") + ": Is a directory");
  EXPECT_EQ(scratch.names(), Names{"frame.obj"});
}

}  // namespace
}  // namespace tweenoid
