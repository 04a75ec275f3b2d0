// tweenoid-view as a whole: what it writes, decoded and looked at pixel by
// pixel, and how it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "mesh/mesh_io.h"
#include "support/status_assertions.h"
#include "support/mesh_fixtures.h"
#include "view/camera.h"
#include "view/contact_sheet.h"
#include "view/view_options.h"
#include "view_test_support.h"

namespace tweenoid {
namespace {

const Rgb kBackground = palette()[kBackgroundIndex];

Triangle tri(std::initializer_list<float> c) {
  Triangle t{};
  std::copy(c.begin(), c.end(), t.c);
  return t;
}

// A triangle in the z = 0 plane, facing a camera on the +z axis, whose
// centre lies well inside it.
const Triangle kFacing = tri({-1, -1, 0, 1, -1, 0, 0, 1, 0});

size_t count_drawn(const RgbImage& img) {
  size_t n = 0;
  for (const Rgb& p : img.pixels) n += !same(p, kBackground);
  return n;
}

class ViewProgramTest : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(ViewProgramTest, FacingTriangleCoversTheCentreAndLeavesTheCorners) {
  const std::string one = write_triangle_file(dir, "one.raw", {kFacing});
  ASSERT_EQ(run_view({"--size", "64x48", "--view", "0,0", one}).exit_code, 0);
  const RgbImage img = read_png(dir.file("one.png"));
  ASSERT_EQ(img.width, 64);
  ASSERT_EQ(img.height, 48);
  const Rgb centre = img.at(32, 24);
  EXPECT_FALSE(same(centre, kBackground));
  // Seen head-on under the light at the eye it is near full light.
  EXPECT_GT(centre.r, palette()[shade_index(0.9)].r);
  for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 47}, {63, 47}})
    EXPECT_TRUE(same(img.at(x, y), kBackground)) << x << "," << y;
}

TEST_F(ViewProgramTest, CubeSeenFromAboveShowsItsTopFace) {
  const std::vector<Triangle> cube = grid_cube(3, 1.0f);
  const std::string file = write_triangle_file(dir, "cube.raw", cube);
  const int kSide = 120;
  ASSERT_EQ(run_view({"--size", "120x120", "--view", "0,90", file}).exit_code, 0);
  const RgbImage img = read_png(dir.file("cube.png"));
  ASSERT_EQ(img.width, kSide);

  // Looking straight down, the outline is the top face, the nearest: a
  // square whose side is the focal length times 2 over its depth.
  Bounds b;
  add_to_bounds(cube, &b);
  const Camera cam = fit_camera(b, 0, 90, kSide, kSide);
  const double depth = cam.distance - 1.0;
  const double side = cam.focal * 2.0 / depth;
  const double area = side * side;
  // Pixel centres along the outline fall either way: at most the
  // perimeter's length in pixels is off.
  EXPECT_NEAR(static_cast<double>(count_drawn(img)), area, 4 * side * 0.5 + 4);
  EXPECT_GT(area, 0.3 * kSide * kSide);  // the fit fills the picture well
}

TEST_F(ViewProgramTest, DegenerateTrianglesGiveBackgroundOnly) {
  const std::string flat =
      write_triangle_file(dir, "flat.raw",
                          {
                              tri({0, 0, 0, 0, 0, 0, 0, 0, 0}),  // an origin triangle
                              tri({1, 2, 3, 1, 2, 3, 1, 2, 3}),  // one point
                              tri({0, 0, 0, 1, 1, 1, 3, 3, 3}),  // on a line
                              tri({0, 0, 0, 0.1f, 0.2f, 0.3f, 0.3f, 0.6f, 0.9f}),
                          });
  ASSERT_EQ(run_view({"--size", "16x16", flat}).exit_code, 0);
  const RgbImage img = read_png(dir.file("flat.png"));
  ASSERT_EQ(img.width, 16);
  EXPECT_EQ(count_drawn(img), 0u);
}

// Mesh files come through the mesh library's import, drawn as a triangle
// file of the same triangles is.
TEST_F(ViewProgramTest, MeshFilesAreDrawnLikeTheirTriangles) {
  const std::string obj = dir.write("cube.obj", kCubeObj);
  const std::string raw = write_triangle_file(dir, "cube.raw", cube_triangles());
  ASSERT_EQ(run_view({"--size", "48x48", obj, raw}).exit_code, 0);
  const RgbImage from_obj = read_png(dir.file("cube.obj.png"));
  EXPECT_GT(count_drawn(from_obj), 48u * 48 / 4);
  EXPECT_TRUE(same_image(from_obj, read_png(dir.file("cube.png"))));
}

// A triangle in the x-z plane with its apex at +z: Z-up, it stands upright
// facing a level camera; Y-up, it lies flat and the camera sees its edge.
TEST_F(ViewProgramTest, UpZStandsZUpFilesUpright) {
  const std::vector<Triangle> standing = {tri({-1, 0, -1, 1, 0, -1, 0, 0, 1})};
  write_triangle_file(dir, "standing.raw", standing);
  for (FileFormat f : {FileFormat::kStl, FileFormat::kGlb}) {
    std::string bytes;
    ASSERT_TRUE(is_ok(export_mesh(standing, f, false, "standing", &bytes)));
    dir.write(std::string("standing") + ending_of(f), bytes);
  }
  const struct {
    const char* file;
    const char* up;
    bool upright;
  } cases[] = {
      {"standing.raw", "y", false},
      {"standing.raw", "z", true},
      {"standing.stl", "z", true},
      {"standing.glb", "z", false},  // glTF is Y-up whatever --up says
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " --up " + c.up);
    ASSERT_EQ(
        run_view({"--size", "40x40", "--view", "0,0", "--up", c.up, dir.file(c.file)}).exit_code,
        0);
    const RgbImage img = read_png(picture_path(dir.file(c.file), ""));
    auto row = [&](int y) {
      int n = 0;
      for (int x = 0; x < img.width; ++x) n += !same(img.at(x, y), kBackground);
      return n;
    };
    if (c.upright) {
      EXPECT_GT(row(30), row(10));  // wide at the foot, narrow at the apex
      EXPECT_GT(row(10), 0);
    } else {
      EXPECT_EQ(count_drawn(img), 0u);
    }
  }
}

TEST_F(ViewProgramTest, FilesWithoutTrianglesAreErrors) {
  const std::string empty = dir.write("empty.raw", "");
  const std::string lines = dir.write("lines.obj", "v 0 0 0\nv 1 1 1\nl 1 2\n");
  write_triangle_file(dir, "good.raw", {kFacing});
  const struct {
    std::string file, message;
  } cases[] = {
      {empty, empty + ": no triangles"},
      {lines, lines + ": no triangles (only 1 line)"},
  };
  for (const auto& c : cases) {
    const ProgramRun r = run_view({dir.file("good.raw"), c.file});
    EXPECT_EQ(r.exit_code, 1) << c.message;
    EXPECT_EQ(r.err, "tweenoid-view: " + c.message + "\n");
  }
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"empty.raw", "good.raw", "lines.obj"}));
}

// Frame k: a triangle growing with k, so that every frame differs.
std::vector<std::string> growing_frames(const TempDir& dir, int n) {
  std::vector<std::string> files;
  for (int k = 0; k < n; ++k) {
    const float s = 0.4f + 0.2f * k;
    files.push_back(write_triangle_file(dir, "grow" + std::to_string(k) + ".raw",
                                        {tri({-s, -s, 0, s, -s, 0, 0, s, 0})}));
  }
  return files;
}

TEST_F(ViewProgramTest, GifHasEveryFrameInOrderAndLoops) {
  std::vector<std::string> args = {"--gif", dir.file("m.gif"), "--size", "40x30", "--delay", "7"};
  for (const std::string& f : growing_frames(dir, 4)) args.push_back(f);
  ASSERT_EQ(run_view(args).exit_code, 0);
  const GifAnimation gif = read_gif(dir.file("m.gif"));
  EXPECT_EQ(gif.width, 40);
  EXPECT_EQ(gif.height, 30);
  ASSERT_EQ(gif.frames.size(), 4u);
  EXPECT_TRUE(gif.loops);
  EXPECT_EQ(gif.delays, (std::vector<int>{7, 7, 7, 7}));
  for (size_t k = 1; k < 4; ++k)  // each frame larger than the one before
    EXPECT_GT(count_drawn(gif.frames[k]), count_drawn(gif.frames[k - 1])) << k;
}

// Past frame 999 a shell sorts a morph's frames out of frame order: a GIF
// takes them in frame order and says so; pictures, one per file, need no
// order.
TEST_F(ViewProgramTest, AMorphsFramesComeInFrameOrder) {
  std::vector<std::string> files;
  for (const int k : {10, 8, 9}) {
    const float s = 0.4f + 0.2f * (k - 8);
    files.push_back(write_triangle_file(dir, "grow" + std::to_string(k) + ".raw",
                                        {tri({-s, -s, 0, s, -s, 0, 0, s, 0})}));
  }
  std::vector<std::string> args = {"--gif", dir.file("m.gif"), "--size", "40x30"};
  args.insert(args.end(), files.begin(), files.end());
  ProgramRun r = run_view(args);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "tweenoid-view: taking the 3 frames " + dir.file("grow8.raw") + " to " +
                       dir.file("grow10.raw") + " in frame order, not in the order given\n");
  const GifAnimation gif = read_gif(dir.file("m.gif"));
  ASSERT_EQ(gif.frames.size(), 3u);
  for (size_t k = 1; k < 3; ++k)
    EXPECT_GT(count_drawn(gif.frames[k]), count_drawn(gif.frames[k - 1])) << k;

  args = {"--size", "8x8"};
  args.insert(args.end(), files.begin(), files.end());
  r = run_view(args);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
}

TEST_F(ViewProgramTest, GifBouncesBackWithoutRepeatingTheEnds) {
  std::vector<std::string> args = {"--gif", dir.file("b.gif"), "--bounce", "--size", "40x30"};
  const std::vector<std::string> files = growing_frames(dir, 4);
  args.insert(args.end(), files.begin(), files.end());
  ASSERT_EQ(run_view(args).exit_code, 0);
  const GifAnimation gif = read_gif(dir.file("b.gif"));
  // 0 1 2 3 2 1, then the loop starts again at 0.
  ASSERT_EQ(gif.frames.size(), 6u);
  EXPECT_EQ(gif.delays.front(), 4);  // the default frame time
  EXPECT_TRUE(same_image(gif.frames[4], gif.frames[2]));
  EXPECT_TRUE(same_image(gif.frames[5], gif.frames[1]));
  EXPECT_FALSE(same_image(gif.frames[3], gif.frames[2]));
  EXPECT_FALSE(same_image(gif.frames[5], gif.frames[0]));
}

TEST_F(ViewProgramTest, ContactSheetOfElevenFilesIsFourByThree) {
  std::vector<std::string> args = {"--sheet", dir.file("sheet.png"), "--size", "30x20"};
  const std::vector<std::string> files = growing_frames(dir, 11);
  args.insert(args.end(), files.begin(), files.end());
  ASSERT_EQ(run_view(args).exit_code, 0);
  const RgbImage img = read_png(dir.file("sheet.png"));
  EXPECT_EQ(img.width, kSheetGap + 4 * (30 + kSheetGap));
  EXPECT_EQ(img.height, kSheetGap + 3 * (20 + kLabelHeight + kSheetGap));
  const Rgb gutter = palette()[kGutterIndex], ink = palette()[kInkIndex];
  for (int i = 0; i < 12; ++i) {
    const int x = kSheetGap + (i % 4) * (30 + kSheetGap);
    const int y = kSheetGap + (i / 4) * (20 + kLabelHeight + kSheetGap);
    const bool tile = i < 11;
    // A tile shows its triangle in the middle and its name under it; the
    // place after the last stays empty.
    EXPECT_EQ(!same(img.at(x + 15, y + 10), gutter), tile) << i;
    bool inked = false;
    for (int yy = y + 20; yy < y + 20 + kLabelHeight; ++yy)
      for (int xx = x; xx < x + 30; ++xx) inked |= same(img.at(xx, yy), ink);
    EXPECT_EQ(inked, tile) << i;
  }
}

TEST_F(ViewProgramTest, PicturesAreNamedAfterTheirFiles) {
  const std::string cube = write_triangle_file(dir, "cube000.raw", {kFacing});
  const std::string shape = write_triangle_file(dir, "shape.tri", {kFacing});
  ASSERT_EQ(run_view({"--size", "8x8", cube, shape}).exit_code, 0);
  ASSERT_EQ(run_view({"--size", "8x8", "-o", dir.file("out/pictures"), cube}).exit_code,
            0);  // made
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"cube000.png", "cube000.raw", "out", "shape.tri",
                                                   "shape.tri.png"}));
  EXPECT_EQ(read_png(dir.file("out/pictures/cube000.png")).width, 8);
}

// Bad content in the second file stops every kind of run with the reader's
// message, and nothing is written: no picture, no temporary.
TEST_F(ViewProgramTest, BadContentLeavesNoOutput) {
  write_triangle_file(dir, "good.raw", {kFacing});
  dir.write("bad.raw", "1 2 3\n4 5 6\n7 8 x9\n");
  const std::vector<std::vector<std::string>> runs = {
      {},
      {"--gif", dir.file("out.gif")},
      {"--sheet", dir.file("out.png")},
  };
  for (std::vector<std::string> args : runs) {
    args.insert(args.end(), {"--size", "8x8", dir.file("good.raw"), dir.file("bad.raw")});
    const ProgramRun r = run_view(args);
    EXPECT_EQ(r.exit_code, 1) << args.size();
    EXPECT_EQ(r.err.rfind("tweenoid-view: " + dir.file("bad.raw") + ":3: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"bad.raw", "good.raw"}));
  }
}

TEST_F(ViewProgramTest, UnreadableInputAndUnwritableOutputFailWithTheReason) {
  write_triangle_file(dir, "good.raw", {kFacing});
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{dir.file("missing.raw")},
       "cannot read " + dir.file("missing.raw") + ": No such file or directory"},
      {{dir.path().string()}, "cannot read " + dir.path().string() + ": Is a directory"},
      // Control bytes in a name are shown, not sent to the terminal.
      {{dir.file("a\x1b[2J.raw")},
       "cannot read " + dir.file("a\\x1B[2J.raw") + ": No such file or directory"},
      {{dir.file("m\x1b[2J.obj")}, dir.file("m\\x1B[2J.obj") + ": No such file or directory"},
      {{"-o", dir.file("good.raw/pictures"), dir.file("good.raw")},
       "cannot make folder " + dir.file("good.raw/pictures") + ": Not a directory"},
      {{"--gif", dir.file("nowhere/m.gif"), dir.file("good.raw")},
       "cannot write " + dir.file("nowhere/m.gif") + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    const ProgramRun r = run_view(c.args);
    EXPECT_EQ(r.exit_code, 1) << c.message;
    EXPECT_EQ(r.err, "tweenoid-view: " + c.message + "\n");
  }
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"good.raw"}));
}

}  // namespace
}  // namespace tweenoid
