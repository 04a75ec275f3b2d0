#include "platform/os_test_helper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "support/temp_dir.h"

namespace tweenoid {
namespace {

TEST(OsTest, UsableCpusFollowTheAffinityMask) {
  // A thread held to one processor, as taskset would hold the process.
  int seen = 0;
  std::thread held([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    seen = os::usable_cpus();
  });
  held.join();
  EXPECT_EQ(seen, 1);
  EXPECT_GE(os::usable_cpus(), 1);
}

TEST(OsTest, APlannedFaultHitsItsCallOnceAndInterruptionsAreRetried) {
  TempDir dir;
  const std::string path = dir.write("f", "0123456789");
  os::clear_faults();
  os::plan_fault(os::Call::kOpen, 2, EACCES);
  const int a = os::open(path.c_str(), O_RDONLY);
  EXPECT_GE(a, 0);
  EXPECT_EQ(os::open(path.c_str(), O_RDONLY), -1);
  EXPECT_EQ(errno, EACCES);
  const int b = os::open(path.c_str(), O_RDONLY);  // once only
  EXPECT_GE(b, 0);
  EXPECT_EQ(os::calls_made(os::Call::kOpen), 3);
  char buf[16];
  os::plan_fault(os::Call::kRead, 1, EINTR);  // never reaches the caller
  EXPECT_EQ(os::read(a, buf, 4), 4);
  os::plan_fault(os::Call::kRead, 1, os::kShortTransfer);
  EXPECT_EQ(os::read(a, buf, 6), 3);
  os::plan_fault(os::Call::kClose, 1, EINTR);  // the descriptor is gone: success
  EXPECT_EQ(os::close(a), 0);
  EXPECT_EQ(fcntl(a, F_GETFD), -1);
  os::plan_fault(os::Call::kClose, 1, EIO);  // gone too, and the error told
  EXPECT_EQ(os::close(b), -1);
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(fcntl(b, F_GETFD), -1);
  os::clear_faults();
}

// Everything is written however little a call takes; the first failure
// stops it and is told.
TEST(OsTest, WriteAllWritesEverythingOrTellsTheError) {
  TempDir dir;
  const std::string path = dir.file("out");
  const int fd = os::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  os::clear_faults();
  os::plan_fault(os::Call::kWrite, 1, os::kShortTransfer);
  EXPECT_EQ(os::write_all(fd, "0123456789", 10), 0);
  EXPECT_EQ(os::calls_made(os::Call::kWrite), 2);
  os::plan_fault(os::Call::kWrite, 1, ENOSPC);
  EXPECT_EQ(os::write_all(fd, "abcdefgh", 8), ENOSPC);
  os::plan_fault(os::Call::kWrite, 1, EINTR);  // retried, not told
  EXPECT_EQ(os::write_all(fd, "!", 1), 0);
  os::clear_faults();
  EXPECT_EQ(os::close(fd), 0);
  EXPECT_EQ(dir.read("out"), "0123456789!");
}

}  // namespace
}  // namespace tweenoid
