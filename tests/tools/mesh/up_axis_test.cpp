#include "mesh/up_axis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace tweenoid {
namespace {

bool same_bits(const Triangle& a, const Triangle& b) {
  return std::memcmp(a.c, b.c, sizeof a.c) == 0;
}

TEST(UpAxisTest, ParsesYAndZ) {
  UpAxis up = UpAxis::kY;
  EXPECT_TRUE(parse_up_axis("z", &up));
  EXPECT_EQ(up, UpAxis::kZ);
  EXPECT_TRUE(parse_up_axis("Y", &up));
  EXPECT_EQ(up, UpAxis::kY);
  for (const char* bad : {"", "x", "zz", "-z", "+y"}) EXPECT_FALSE(parse_up_axis(bad, &up)) << bad;
}

TEST(UpAxisTest, AQuarterTurnAboutXAndBackExactly) {
  // A Z-up triangle standing on the floor: its top vertex is high in z.
  const Triangle z_up = {{0.1f, -2, 0, 1e30f, 3.5f, 0, 0.25f, 0, 7}};
  const Triangle y_up = {{0.1f, 0, 2, 1e30f, 0, -3.5f, 0.25f, 7, 0}};
  std::vector<Triangle> t = {z_up};
  turn_z_up_to_y_up(&t);
  EXPECT_TRUE(same_bits(t[0], y_up));
  EXPECT_FALSE(std::signbit(t[0].c[1]));  // no -0 made of a zero
  turn_y_up_to_z_up(&t);
  EXPECT_TRUE(same_bits(t[0], z_up));
}

}  // namespace
}  // namespace tweenoid
