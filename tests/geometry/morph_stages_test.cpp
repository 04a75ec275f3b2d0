#include "geometry/morph_stages.h"

#include <gtest/gtest.h>

#include <string>

#include "morph_state_test_helper.h"
#include "platform/extended.h"
#include "platform/text_stream_test_helper.h"

namespace tweenoid {
namespace {

// A triangle pair goes into the per-axis arrays by vertex, element 0
// untouched, and a short triangle keeps what the pass before left.
TEST(MorphStagesTest, ReadTriangleFillsTheSourceAndTarget) {
  reset_morph_state();
  auto obj1 = reader_from_memory("1 2 3 4 5 6 7 8 9\n10 11\n", "a.raw");
  auto obj2 = reader_from_memory("-1 -2 -3 -4 -5 -6 -7 -8 -9\n", "b.raw");
  MorphState& m = morph;
  read_triangle(*obj1, *obj2);
  for (int v = 1; v <= 3; ++v) {
    EXPECT_EQ(m.x1[v], 3 * v - 2);
    EXPECT_EQ(m.y1[v], 3 * v - 1);
    EXPECT_EQ(m.z1[v], 3 * v);
    EXPECT_EQ(m.x2[v], 2 - 3 * v);
    EXPECT_EQ(m.z2[v], -3 * v);
  }
  read_triangle(*obj1, *obj2);
  EXPECT_EQ(m.x1[1], 10);
  EXPECT_EQ(m.y1[1], 11);
  EXPECT_EQ(m.z1[1], 3);  // kept from the triangle before
  EXPECT_EQ(m.x2[3], 0);  // object 2 has ended: the origin
  EXPECT_EQ(m.x1[0], 0);
  EXPECT_EQ(m.x2[0], 0);
  reset_morph_state();
}

TEST(MorphStagesTest, WriteTriangleWritesTheMorphedTriangleByVertex) {
  reset_morph_state();
  MorphState& m = morph;
  for (int v = 1; v <= 3; ++v) {
    m.x3[v] = static_cast<float>(v);
    m.y3[v] = 0.5f;
    m.z3[v] = -static_cast<float>(v);
  }
  char text[TriangleText::room_for(1)];
  TriangleText out;
  out.start(text);
  write_triangle(out);
  const std::string sink(text, out.finish());
  EXPECT_EQ(
      sink,
      " 1.0000  0.5000 -1.0000\r\n 2.0000  0.5000 -2.0000\r\n 3.0000  0.5000 -3.0000\r\n\r\n");
  reset_morph_state();
}

// The stages over the Morph state: every one of the nine coordinates, the
// copies at frames 0 and N, and a frame count of 0.
TEST(LinearMorphStagesTest, FillTheMorphedTriangle) {
  reset_morph_state();
  MorphState& m = morph;
  for (int v = 1; v <= 3; ++v) {
    m.x1[v] = 0.0f;
    m.x2[v] = 1.0f;
    m.y1[v] = 1.0f;
    m.y2[v] = 0.0f;
    m.z1[v] = static_cast<float>(v);
    m.z2[v] = static_cast<float>(v);
  }
  m.num_frames = 3;
  for (int32_t k = 0; k <= 3; ++k) {
    m.cur_frame = k;
    function();
    increment();
    calculate();
    const float want_x[] = {0.0f, 0.333333343f, 0.666666687f, 1.0f};
    const float want_y[] = {1.0f, 0.666666627f, 0.333333313f, 0.0f};
    for (int v = 1; v <= 3; ++v) {
      EXPECT_EQ(m.x3[v], want_x[k]) << "frame " << k;
      EXPECT_EQ(m.y3[v], want_y[k]) << "frame " << k;
      EXPECT_EQ(m.z3[v], static_cast<float>(v)) << "frame " << k;
      EXPECT_EQ(m.functx[v], 1);
      EXPECT_EQ(m.functy[v], 0);
      EXPECT_EQ(m.functz[v], 1);
      EXPECT_EQ(m.incz[v], 0.0f);
    }
  }
  m.num_frames = 0;
  m.cur_frame = 0;
  function();
  increment();
  calculate();
  for (int v = 1; v <= 3; ++v) {
    EXPECT_EQ(m.incx[v], 0.0f);
    EXPECT_EQ(m.incy[v], 0.0f);
    EXPECT_EQ(m.x3[v], 0.0f);
    EXPECT_EQ(m.y3[v], 1.0f);
  }
  // Element 0 is never touched.
  EXPECT_EQ(m.x3[0], 0.0f);
  EXPECT_EQ(m.functx[0], 0);
  EXPECT_EQ(m.incx[0], 0.0f);
  reset_morph_state();
}

}  // namespace
}  // namespace tweenoid
