#include "mesh/frame_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tweenoid {
namespace {

using Names = std::vector<std::string>;

TEST(FrameOrderTest, OneMorphsFramesComeInFrameOrder) {
  const struct {
    Names given;
    Names taken;  // empty: as given
  } cases[] = {
      // As the shell sorts tweenoid's frames past frame 999.
      {{"m/morph100.raw", "m/morph1000.raw", "m/morph101.raw"},
       {"m/morph100.raw", "m/morph101.raw", "m/morph1000.raw"}},
      // An output name ending in a digit: take2000.raw is frame 0.
      {{"take2000.raw", "take21000.raw", "take2999.raw"},
       {"take2000.raw", "take2999.raw", "take21000.raw"}},
      {{"a10.raw", "a9.raw", "a11.raw"}, {"a9.raw", "a10.raw", "a11.raw"}},
      {{"f2.obj", "f10.obj", "f1.obj"}, {"f1.obj", "f2.obj", "f10.obj"}},
      // In order already, or not one morph's frames: as given.
      {{"morph000.raw", "morph001.raw", "morph002.raw"}, {}},
      {{"b.raw", "a.raw"}, {}},
      {{"morph10.raw", "morph2.obj"}, {}},      // two endings
      {{"x/morph10.raw", "y/morph2.raw"}, {}},  // two folders
      {{"morph10.raw", "morph.raw"}, {}},       // one without a number
      {{"m01.raw", "m1.raw"}, {}},              // one number twice
      {{"m10a.raw", "m2b.raw"}, {}},            // more than a number between
      {{"morph5.raw"}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given.empty() ? "none" : c.given[0]);
    Names names = c.given;
    const std::string line = take_in_frame_order(&names);
    if (c.taken.empty()) {
      EXPECT_EQ(names, c.given);
      EXPECT_EQ(line, "");
    } else {
      EXPECT_EQ(names, c.taken);
      EXPECT_EQ(line, "taking the " + std::to_string(names.size()) + " frames " + c.taken.front() +
                          " to " + c.taken.back() + " in frame order, not in the order given");
    }
  }
}

}  // namespace
}  // namespace tweenoid
