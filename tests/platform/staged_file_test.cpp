#include "platform/staged_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/os_test_helper.h"
#include "support/status_assertions.h"
#include "support/temp_dir.h"

namespace tweenoid {
namespace {

using Names = std::vector<std::string>;

TEST(StagedFileTest, CommitReplacesTheFileInOneStep) {
  TempDir dir;
  const std::string old = "the older and longer output of an earlier run";
  const std::string path = dir.write("out.stl", old);
  std::unique_ptr<StagedFile> f;
  ASSERT_TRUE(is_ok(StagedFile::create(path, &f)));
  // The temporary is hidden beside the final file, which is untouched yet.
  const std::string temp = f->temp_path();
  EXPECT_EQ(temp.rfind(dir.file(".out.stl.tmp-"), 0), 0u) << temp;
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
      // One folder spelt two ways, through a link to it.
      {dir.file("new.raw"), dir.file("here/new.raw"), true},
  };
  ASSERT_EQ(symlink(".", dir.file("here").c_str()), 0);
  for (const auto& c : cases) {
    EXPECT_EQ(same_file(c.first, c.second), c.same) << c.first << " " << c.second;
    // The index of many names finds what same_file() finds, the first name
    // added keeping its number.
    SameFileIndex index;
    EXPECT_EQ(index.insert(dir.file("unrelated.raw"), 0), std::nullopt);
    EXPECT_EQ(index.insert(c.first, 1), std::nullopt);
    EXPECT_EQ(index.insert(c.first, 2), std::optional<size_t>(1));
    EXPECT_EQ(index.find(c.second), c.same ? std::optional<size_t>(1) : std::nullopt)
        << c.first << " " << c.second;
  }
}

// Three pictures over two older ones and a new name: when the third
// rename fails, the first two are put back, the older files whole.
TEST(StagedFileTest, CommitAllIsAllOrNothing) {
  TempDir dir;
  dir.write("a.png", "old a");
  dir.write("b.png", "old b");
  const Names names = {"a.png", "b.png", "c.png"};
  auto stage = [&](std::vector<std::unique_ptr<StagedFile>>* files) {
    files->clear();
    for (const std::string& n : names) {
      files->emplace_back();
      ASSERT_TRUE(is_ok(StagedFile::create(dir.file(n), &files->back())));
      ASSERT_TRUE(is_ok(files->back()->write_all("new " + n)));
    }
  };
  auto all = [](const std::vector<std::unique_ptr<StagedFile>>& files) {
    std::vector<StagedFile*> out;
    for (const auto& f : files) out.push_back(f.get());
    return out;
  };
  for (long failing = 1; failing <= 3; ++failing) {
    std::vector<std::unique_ptr<StagedFile>> files;
    stage(&files);
    os::plan_fault(os::Call::kRename, failing, EIO);
    const Status committed = StagedFile::commit_all(all(files));
    os::clear_faults();
    EXPECT_EQ(committed.message(), dir.file(names[failing - 1]) + ": Input/output error");
    files.clear();
    EXPECT_EQ(dir.names(), (Names{"a.png", "b.png"})) << failing;
    EXPECT_EQ(dir.read("a.png"), "old a");
    EXPECT_EQ(dir.read("b.png"), "old b");
  }
  // A folder in the way stops it before any rename.
  ASSERT_EQ(mkdir(dir.file("c.png").c_str(), 0777), 0);
  std::vector<std::unique_ptr<StagedFile>> files;
  stage(&files);
  EXPECT_EQ(StagedFile::commit_all(all(files)).message(), dir.file("c.png") + ": Is a directory");
  files.clear();
  EXPECT_EQ(dir.read("a.png"), "old a");
  ASSERT_EQ(rmdir(dir.file("c.png").c_str()), 0);

  stage(&files);
  ASSERT_TRUE(is_ok(StagedFile::commit_all(all(files))));
  files.clear();
  EXPECT_EQ(dir.names(), names);
  for (const std::string& n : names) EXPECT_EQ(dir.read(n), "new " + n);
}

// Many files staged at once, as an animation of many frames stages them:
// the registry of temporaries grows past its first blocks of names, and
// refills the places of those committed.
TEST(StagedFileTest, ManyAtOnce) {
  TempDir dir;
  constexpr int kFiles = 300;
  Names names;
  std::vector<std::unique_ptr<StagedFile>> files;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kFiles; ++i) {
      const std::string n = "f" + std::to_string(round) + "_" + std::to_string(1000 + i);
      names.push_back(n);
      files.emplace_back();
      ASSERT_TRUE(is_ok(StagedFile::create(dir.file(n), &files.back()))) << n;
    }
    for (auto& f : files) ASSERT_TRUE(is_ok(f->commit()));
    files.clear();
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(dir.names(), names);
}

// A temporary is not inherited by a program started while it is open.
TEST(StagedFileTest, TemporariesAreCloseOnExec) {
  TempDir dir;
  std::unique_ptr<StagedFile> f;
  ASSERT_TRUE(is_ok(StagedFile::create(dir.file("out.png"), &f)));
  const std::string self = "/proc/self/fd/";
  bool found = false;
  for (const auto& e : std::filesystem::directory_iterator(self)) {
    std::error_code ec;
    if (std::filesystem::read_symlink(e.path(), ec).string() != f->temp_path()) continue;
    found = true;
    const int fd = std::stoi(e.path().filename().string());
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace tweenoid
