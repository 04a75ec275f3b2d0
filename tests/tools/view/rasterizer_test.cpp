#include "view/rasterizer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tweenoid {
namespace {

// A camera at (0, 0, kEye) looking down −z with a focal length of kEye
// pixels: a vertex (x, y, 0) lands on the picture at (w/2 + x, h/2 − y), so
// tests can place edges on exact pixel positions. Far from the eye, the
// light falls on a whole face from nearly one direction.
constexpr double kEye = 1000;
Camera pixel_camera(int w, int h) {
  Camera c;
  c.width = w;
  c.height = h;
  c.empty = false;
  c.eye[2] = kEye;
  c.right[0] = 1;
  c.up[1] = 1;
  c.forward[2] = -1;
  c.focal = kEye;
  c.distance = kEye;
  return c;
}

constexpr int kW = 32, kH = 32;

// The triangle with picture corners (px, py) at height z above the plane
// z = 0 (nearer the eye).
Triangle at_pixels(double x0, double y0, double x1, double y1, double x2, double y2, float z = 0) {
  const double s = 1.0 - z / kEye;  // undoes the perspective at z
  auto fx = [&](double px) { return static_cast<float>((px - kW / 2.0) * s); };
  auto fy = [&](double py) { return static_cast<float>((kH / 2.0 - py) * s); };
  return Triangle{{fx(x0), fy(y0), z, fx(x1), fy(y1), z, fx(x2), fy(y2), z}};
}

std::vector<bool> drawn(const RenderTarget& t) {
  std::vector<bool> d;
  for (uint8_t p : t.image.pixels) d.push_back(p != kBackgroundIndex);
  return d;
}

// Triangles that share edges cover every pixel centre of their union once:
// a fan around a centre with edges through pixel centres, drawn one
// triangle at a time, covers disjoint sets whose union is the whole square.
TEST(RasterizerTest, SharedEdgesLeaveNoGapAndNoOverlap) {
  const Camera cam = pixel_camera(kW, kH);
  // Square [4.5, 20.5]² in picture coordinates: its edges and diagonals run
  // through pixel centres, where the tie rule decides.
  const double c = 12.5, lo = 4.5, hi = 20.5;
  const std::vector<Triangle> fan = {
      at_pixels(c, c, lo, lo, hi, lo),
      at_pixels(c, c, hi, lo, hi, hi),
      at_pixels(c, c, hi, hi, lo, hi),
      at_pixels(c, c, lo, hi, lo, lo),
  };
  std::vector<int> cover(kW * kH, 0);
  RenderTarget t;
  for (const Triangle& tri : fan) {
    render(cam, {tri}, false, &t);
    const std::vector<bool> d = drawn(t);
    for (size_t i = 0; i < d.size(); ++i) cover[i] += d[i];
  }
  render(cam, fan, false, &t);
  const std::vector<bool> whole = drawn(t);
  int inside = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const size_t i = static_cast<size_t>(y) * kW + x;
      EXPECT_EQ(cover[i], whole[i] ? 1 : 0) << x << "," << y;
      inside += whole[i];
    }
  // The closed square holds 17 × 17 centres; the tie rule gives the
  // centres on two of its four sides to the outside.
  EXPECT_EQ(inside, 16 * 16);
}

TEST(RasterizerTest, NearerFaceWinsWhateverTheOrder) {
  const Camera cam = pixel_camera(kW, kH);
  const Triangle back = at_pixels(2, 2, 30, 2, 16, 30, -1.0f);
  // Seen at a slant the front one gets less light: a different shade.
  Triangle front = at_pixels(8, 8, 24, 8, 16, 24, 1.0f);
  front.c[8] = 8.0f;
  RenderTarget a, b;
  render(cam, {back, front}, false, &a);
  render(cam, {front, back}, false, &b);
  EXPECT_EQ(a.image.pixels, b.image.pixels);
  EXPECT_NE(a.image.at(16, 12), a.image.at(16, 4));
  EXPECT_NE(a.image.at(16, 4), kBackgroundIndex);
}

TEST(RasterizerTest, LightFollowsTheAngleToTheEye) {
  const Camera cam = pixel_camera(kW, kH);
  Triangle tilted = at_pixels(4, 4, 28, 4, 16, 28);
  RenderTarget t;
  render(cam, {tilted}, false, &t);
  const uint8_t facing = t.image.at(16, 10);
  EXPECT_EQ(facing, shade_index(0.9999)) << "a face towards the eye gets full light";
  tilted.c[2] = tilted.c[5] = -24;  // tipped back 45 degrees about its third vertex
  render(cam, {tilted}, false, &t);
  EXPECT_NEAR(t.image.at(16, 10), shade_index(std::sqrt(0.5)), 1);
}

// Every pixel column a shallow edge crosses, and every row of a steep one,
// gets a wire pixel; edges behind a face stay hidden.
TEST(RasterizerTest, WireEdgesHaveNoGapsAndHideBehindFaces) {
  const Camera cam = pixel_camera(kW, kH);
  const Triangle t1 = at_pixels(1.3, 3.2, 30.7, 9.9, 5.1, 30.6);
  RenderTarget t;
  render(cam, {t1}, true, &t);
  for (int x = 2; x <= 29; ++x) {  // the shallow edge from (1.3, 3.2) to (30.7, 9.9)
    bool wire = false;
    for (int y = 0; y < kH; ++y) wire |= t.image.at(x, y) == kWireIndex && y < 12;
    EXPECT_TRUE(wire) << "column " << x;
  }
  for (int y = 4; y <= 29; ++y) {  // the steep edge from (1.3, 3.2) to (5.1, 30.6)
    bool wire = false;
    for (int x = 0; x < 8; ++x) wire |= t.image.at(x, y) == kWireIndex;
    EXPECT_TRUE(wire) << "row " << y;
  }
  EXPECT_NE(t.image.at(12, 14), kWireIndex);  // inside the face, no edge

  const Triangle cover = at_pixels(0, 0, 64, 0, 0, 64, 100.0f);  // a tenth nearer, over all of t1
  render(cam, {t1, cover}, true, &t);
  for (int x = 2; x <= 29; ++x) EXPECT_NE(t.image.at(x, 5), kWireIndex) << x;
}

TEST(RasterizerTest, EmptyCameraAndSkippedTrianglesLeaveTheBackground) {
  RenderTarget t;
  Camera empty;
  empty.width = 5;
  empty.height = 4;
  render(empty, {at_pixels(0, 0, 5, 0, 0, 4)}, true, &t);
  EXPECT_EQ(t.image.pixels, std::vector<uint8_t>(20, kBackgroundIndex));

  const Camera cam = pixel_camera(kW, kH);
  const Triangle behind_eye = {{-5, -5, 1001, 5, -5, 1001, 0, 5, 1001}};
  const Triangle straddling = {{-5, -5, 2000, 5, -5, 0, 0, 5, 0}};
  const Triangle edge_on = {{-5, 0, 0, 5, 0, 0, 0, 0, -3}};
  render(cam, {behind_eye, straddling, edge_on}, false, &t);
  EXPECT_EQ(t.image.pixels, std::vector<uint8_t>(kW * kH, kBackgroundIndex));
}

}  // namespace
}  // namespace tweenoid
