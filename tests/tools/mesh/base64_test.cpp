/*
 * Checks base64 encoding against known pairs covering each padding length, and that output is
 * appended.
 */
#include "mesh/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace tweenoid {
namespace {

TEST(Base64Test, KnownValuesAndPadding) {
  const struct {
    // A std::string built with a length keeps the leading zero byte.
    std::string in, out;
  } cases[] = {
      {"", ""},        {"f", "Zg=="},          {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\0\xff\x80", 3), "AP+A"},
  };
  for (const auto& c : cases) {
    std::string out = "x";  // appends
    append_base64(c.in, &out);
    EXPECT_EQ(out, "x" + c.out) << c.in;
  }
}

}  // namespace
}  // namespace tweenoid
