#include "view/camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tweenoid {
namespace {

TEST(CameraTest, DrawableRefusesPointsAndLinesOnly) {
  const std::pair<Triangle, bool> cases[] = {
      {{{0, 0, 0, 0, 0, 0, 0, 0, 0}}, false},     // an origin triangle
      {{{1, 2, 3, 1, 2, 3, 4, 5, 6}}, false},     // two corners the same
      {{{0, 0, 0, 1, 2, 3, -2, -4, -6}}, false},  // on a line through the first
      {{{0.1f, 0.2f, 0.3f, 0.2f, 0.4f, 0.6f, 0.3f, 0.6f, 0.9f}}, false},  // a line, up to rounding
      {{{0, 0, 0, 1, 0, 0, 0, 1, 0}}, true},
      {{{0, 0, 0, 1000, 0, 0, 0, 0.001f, 0}}, true},         // thin, but a face
      {{{1e-30f, 0, 0, 0, 1e-30f, 0, 0, 0, 1e-30f}}, true},  // tiny, but a face
      {{{-3e38f, 0, 0, 3e38f, 0, 0, 0, 3e38f, 0}}, true},    // huge
  };
  for (const auto& [t, want] : cases) EXPECT_EQ(drawable(t), want) << t.c[3] << " " << t.c[7];
}

TEST(CameraTest, BoundsSkipWhatIsNotDrawn) {
  Bounds b;
  EXPECT_TRUE(b.empty());
  add_to_bounds({{{0, 0, 0, 0, 0, 0, 0, 0, 0}}}, &b);  // the origin stays out
  EXPECT_TRUE(b.empty());
  add_to_bounds({{{2, 3, 4, 5, 3, 4, 2, 7, -1}}, {{9, 9, 9, 9, 9, 9, 0, 0, 0}}}, &b);
  EXPECT_EQ(std::vector<double>(b.lo, b.lo + 3), (std::vector<double>{2, 3, -1}));
  EXPECT_EQ(std::vector<double>(b.hi, b.hi + 3), (std::vector<double>{5, 7, 4}));
}

// Whatever the view and the picture's shape, every corner of the box lies
// inside the fitted margin, and one touches it: the fit is tight.
TEST(CameraTest, FitShowsTheWholeBoxAndFillsThePicture) {
  Bounds b;
  b.lo[0] = -1, b.lo[1] = 2, b.lo[2] = -0.5;
  b.hi[0] = 3, b.hi[1] = 2.5, b.hi[2] = 10;
  const double views[][2] = {{35, 25}, {0, 0}, {0, 90}, {-120, -90}, {200, -40}, {90, 0}};
  const int sizes[][2] = {{480, 480}, {640, 200}, {50, 300}};
  for (const auto& v : views)
    for (const auto& s : sizes) {
      const Camera cam = fit_camera(b, v[0], v[1], s[0], s[1]);
      ASSERT_FALSE(cam.empty);
      double fill = 0;  // the largest share of a half-width or half-height used
      for (int corner = 0; corner < 8; ++corner) {
        float c[3];
        for (int k = 0; k < 3; ++k)
          c[k] = static_cast<float>((corner >> k & 1) ? b.hi[k] : b.lo[k]);
        ScreenPoint p;
        ASSERT_TRUE(project(cam, c, &p)) << v[0] << "," << v[1];
        fill = std::max({fill, std::fabs(p.x - s[0] / 2.0) / (s[0] / 2.0),
                         std::fabs(p.y - s[1] / 2.0) / (s[1] / 2.0)});
      }
      // The box centre is centred, so its corners are not exactly
      // symmetric on the picture: allow a little slack below the margin.
      EXPECT_LE(fill, kFitMargin + 1e-9) << v[0] << "," << v[1] << " " << s[0] << "x" << s[1];
      EXPECT_GT(fill, 0.5 * kFitMargin) << v[0] << "," << v[1] << " " << s[0] << "x" << s[1];
    }
}

TEST(CameraTest, ViewAnglesPlaceTheEye) {
  Bounds b;
  b.lo[0] = b.lo[1] = b.lo[2] = -1;
  b.hi[0] = b.hi[1] = b.hi[2] = 1;
  const struct {
    double az, el;
    double dir[3];  // from the centre to the eye
  } cases[] = {
      {0, 0, {0, 0, 1}},  {90, 0, {1, 0, 0}},   {180, 0, {0, 0, -1}},
      {0, 90, {0, 1, 0}}, {0, -90, {0, -1, 0}},
  };
  for (const auto& c : cases) {
    const Camera cam = fit_camera(b, c.az, c.el, 100, 100);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(cam.eye[k] / cam.distance, c.dir[k], 1e-12)
          << c.az << "," << c.el << " axis " << k;
    if (c.el == 0) {  // looking level, up on the picture is +y
      const float above[3] = {0, 0.5f, 0};
      ScreenPoint p;
      ASSERT_TRUE(project(cam, above, &p));
      EXPECT_LT(p.y, 50.0);
    }
  }
  EXPECT_TRUE(fit_camera(Bounds(), 35, 25, 10, 10).empty);
}

TEST(CameraTest, HugeCoordinatesStayFinite) {
  Bounds b;
  add_to_bounds({{{-3.4e38f, -3.4e38f, -3.4e38f, 3.4e38f, 3.4e38f, 3.4e38f, 3.4e38f, -3.4e38f, 0}}},
                &b);
  const Camera cam = fit_camera(b, 35, 25, 64, 64);
  const float v[3] = {3.4e38f, -3.4e38f, 0};
  ScreenPoint p;
  ASSERT_TRUE(project(cam, v, &p));
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.depth));
  EXPECT_GE(p.x, 0);
  EXPECT_LE(p.x, 64);
}

}  // namespace
}  // namespace tweenoid
