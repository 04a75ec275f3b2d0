/*
 * Pins down the two states of a Status: ok with an empty message, or a failure whose text comes
 * back unchanged, with from_errno putting the path before the system's words.
 */
#include "text/status.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tweenoid {
namespace {

TEST(StatusTest, OkOrAMessage) {
  const Status ok;
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(ok.message(), "");
  const Status failed = Status::error("cube.raw:3: not a number: \"x\"");
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.message(), "cube.raw:3: not a number: \"x\"");
  EXPECT_EQ(Status::from_errno("out/m.png", ENOENT).message(),
            "out/m.png: No such file or directory");
  EXPECT_FALSE(Status::error("").ok());  // a failure even without words
}

}  // namespace
}  // namespace tweenoid
