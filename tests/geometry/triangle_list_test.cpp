/*
 * Takes triangle text through a round trip, from reader to vector to written text and back, and
 * checks that blank input succeeds while malformed input fails. An object with too few numbers
 * takes the missing ones from the object before it. Normals are compared with known cross
 * products, sign and length included.
 */
#include "geometry/triangle_list.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text_stream_test_helper.h"

namespace tweenoid {
namespace {

TEST(TriangleListTest, ReadsWholeObjectsAndWritesThemBack) {
  auto in = reader_from_memory("1 2 3 4 5 6 7 8 9\n\n10 11 12 13\n", "t.raw");
  std::vector<Triangle> tris;
  ASSERT_TRUE(read_triangles(*in, &tris));
  ASSERT_EQ(tris.size(), 2u);
  const float second[9] = {10, 11, 12, 13, 5, 6, 7, 8, 9};  // the rest kept from the first
  for (int i = 0; i < 9; ++i) EXPECT_EQ(tris[1].c[i], second[i]);

  std::string sink;
  write_triangles(tris, &sink);
  // A row is 25 characters, 23 for its three numbers and 2 for the line end, so 50 cover the first
  // two rows.
  EXPECT_EQ(sink.substr(0, 50), " 1.0000  2.0000  3.0000\r\n 4.0000  5.0000  6.0000\r\n");
  auto again = reader_from_memory(sink, "again.raw");
  std::vector<Triangle> back;
  ASSERT_TRUE(read_triangles(*again, &back));
  ASSERT_EQ(back.size(), 2u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(back[1].c[i], second[i]);
}

TEST(TriangleListTest, EmptyGivesNoneAndBadContentFails) {
  std::vector<Triangle> tris;
  auto empty = reader_from_memory(" \n", "e.raw");
  EXPECT_TRUE(read_triangles(*empty, &tris));
  EXPECT_TRUE(tris.empty());
  auto bad = reader_from_memory("1 2 three", "b.raw");
  EXPECT_FALSE(read_triangles(*bad, &tris));
  EXPECT_EQ(bad->failure_line(), 1u);
}

// Twice the area, along the side from which the vertices run anticlockwise;
// differences of floats far apart are taken in double precision.
TEST(TriangleListTest, FaceNormal) {
  // In the first case the edges (2,0,0) and (0,3,0) give 2 * 3 = 6 along z; the second swaps the
  // last two vertices, which turns it to -6.
  const struct {
    Triangle t;
    double want[3];
  } cases[] = {
      {{{0, 0, 0, 2, 0, 0, 0, 3, 0}}, {0, 0, 6}},
      {{{0, 0, 0, 0, 3, 0, 2, 0, 0}}, {0, 0, -6}},
      {{{1, 1, 1, 1, 1, 1, 5, 5, 5}}, {0, 0, 0}},
      {{{0, 0, 0, 0x1p126f, 0, 0, 0, 0, -0x1p126f}}, {0, 0x1p252, 0}},  // beyond the floats
  };
  for (const auto& c : cases) {
    double n[3];
    face_normal(c.t, n);
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(n[k], c.want[k]) << k;
  }
}

}  // namespace
}  // namespace tweenoid
