#include "morph_state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tweenoid {
namespace {

TEST(MorphStateTest, StartsAtZero) {
  // The program's state before main; tests that change it reset it after.
  static const MorphState zero{};
  EXPECT_EQ(std::memcmp(&morph, &zero, sizeof zero), 0);
  EXPECT_EQ(morph.x1[1], 0.0f);
  EXPECT_EQ(morph.obj_1[0], '\0');
  EXPECT_EQ(morph.num_frames, 0);
}

TEST(MorphStateTest, NameFieldsHoldTheLongestNameAndTheFrameName) {
  EXPECT_EQ(sizeof morph.obj_1, static_cast<size_t>(kNameMax) + 1);
  // Six 4-byte characters, five digits, ".raw" and the terminator.
  EXPECT_EQ(sizeof morph.newout, 24u + 5u + 4u + 1u);
}

}  // namespace
}  // namespace tweenoid
