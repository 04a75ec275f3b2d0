#include "platform/frame_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/temp_dir.h"

namespace tweenoid {
namespace {

// Holds an exclusive lock on a file, as a live run holds its temporaries.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << path;
    EXPECT_EQ(flock(fd_, LOCK_EX | LOCK_NB), 0) << path;
  }
  ~HeldLock() { close(fd_); }

 private:
  int fd_;
};

std::string temp_name(int frame, const std::string& pid) {
  char name[64];
  std::snprintf(name, sizeof name, ".f%03d.raw.tmp-%s", frame, pid.c_str());
  return name;
}

// Temporaries that no live run holds go when a run of the same output
// begins, whatever their process number says; those a live run holds
// stay, even under this process's own number (a run in another PID
// namespace), and then that frame can't be made.
TEST(FrameFilesTest, OnlyTemporariesNoLiveRunHoldsAreRemoved) {
  TempDir dir;
  const std::string mine = std::to_string(getpid());
  struct Case {
    std::string name;
    bool locked, stays;
  } cases[] = {
      {temp_name(0, "4000000"), false, false},  // a dead run's
      {temp_name(1, "1"), false, false},        // a number alive here, but no lock: dead
      {temp_name(2, mine), false, false},       // this number, come round again
      {temp_name(3, "1"), true, true},          // a live run whose number is alive here too
      {temp_name(4, mine), true, true},         // a live run elsewhere with this number
      {temp_name(5, "4000000"), true, true},    // a live run with a number unknown here
      // Not a name the tool makes: a process number no system has.
      {temp_name(6, "99999999999999999999"), false, true},
      {temp_name(7, "2147483648"), false, true},
  };
  std::vector<std::unique_ptr<HeldLock>> locks;
  for (const Case& c : cases) {
    dir.write(c.name, "old");
    if (c.locked) locks.push_back(std::make_unique<HeldLock>(dir.file(c.name)));
  }
  InDirectory here(dir.path());
  frames_begin("f", 9);
  for (const Case& c : cases) EXPECT_EQ(dir.exists(c.name), c.stays) << c.name;
  int error = 0;
  EXPECT_EQ(frame_create(4, &error), -1);
  EXPECT_EQ(error, EEXIST);
  EXPECT_EQ(dir.read(temp_name(4, mine)), "old");  // the live run's temporary is untouched
  const int fd = frame_create(2, &error);
  EXPECT_GE(fd, 0);
  frames_end();
  EXPECT_FALSE(dir.exists(temp_name(2, mine)));  // what a run leaves is gone with it
}

// The lock is held from the making of a temporary to its rename: another
// run can't take it, even after what was written is closed.
TEST(FrameFilesTest, ATemporaryIsLockedUntilItIsRenamed) {
  TempDir dir;
  InDirectory here(dir.path());
  frames_begin("g", 1);
  int error = 0;
  const int fd = frame_create(0, &error);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "text", 4), 4);
  char temp[64];
  std::snprintf(temp, sizeof temp, ".g000.raw.tmp-%d", getpid());
  const int other = open(temp, O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_EQ(flock(other, LOCK_SH | LOCK_NB), -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_TRUE(frame_commit(0, &error));
  EXPECT_EQ(flock(other, LOCK_SH | LOCK_NB), 0);  // renamed: the lock has gone with it
  close(other);
  EXPECT_EQ(dir.read("g000.raw"), "text");
  EXPECT_FALSE(dir.exists(temp));
  frames_end();
}

}  // namespace
}  // namespace tweenoid
