// Status results in test assertions: EXPECT_TRUE(is_ok(f())) shows the
// message of a failure, and a failure's message can be compared whole.
#ifndef TWEENOID_TESTS_STATUS_ASSERTIONS_H_
#define TWEENOID_TESTS_STATUS_ASSERTIONS_H_

#include <gtest/gtest.h>

#include "text/status.h"

namespace tweenoid {

inline ::testing::AssertionResult is_ok(const Status& status) {
  if (status.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << status.message();
}

}  // namespace tweenoid

#endif  // TWEENOID_TESTS_STATUS_ASSERTIONS_H_
