// The POV-Ray files: their text, and pictures rendered from them by
// Debian's povray (which make test installs), as a user renders them.
#include "mesh/pov_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/match_shapes.h"
#include "support/png_reading.h"
#include "support/program_path.h"
#include "support/run_program.h"

namespace tweenoid {
namespace {

// POV-Ray's scenes start slowly on a loaded machine; only a hang waits it
// out.
constexpr Millis kRenderTimeout{120000};
// The scenes' background, #20242c as the page's, give or take POV-Ray's
// rounding and dither.
constexpr Rgb kBackground = {0x20, 0x24, 0x2c};
constexpr int kBackgroundTolerance = 6;

TEST(PovWriterTest, TheMeshHoldsEveryVertexWithItsNormalTurnedLeftHanded) {
  const std::vector<Triangle> tri = {{{0, 0, 1, 1, 0, 1, 0, 1, 1}}};
  EXPECT_EQ(pov_mesh_text(share_vertices(tri), 0),
            "mesh2 {\n"
            "  vertex_vectors { 3,\n    <0,0,-1>,\n    <1,0,-1>,\n    <0,1,-1>\n  }\n"
            "  normal_vectors { 3,\n    <0,0,-1>,\n    <0,0,-1>,\n    <0,0,-1>\n  }\n"
            "  face_indices { 1,\n    <0,1,2>\n  }\n"
            "}\n");
  EXPECT_EQ(pov_animation_paths("out/m.pov", 2),
            (std::vector<std::string>{"out/m.pov", "out/m.ini", "out/m000.inc", "out/m001.inc"}));
  EXPECT_EQ(pov_animation_ini_text("out/m.pov", 3, true),
            "; Renders the frames of m.pov, in this folder: povray m.ini\n"
            "Input_File_Name=\"m.pov\"\nOutput_File_Name=\"m\"\nOutput_File_Type=N\n"
            "Initial_Frame=0\nFinal_Frame=3\nWidth=640\nHeight=480\nAntialias=on\n"
            "; Display=on shows each frame as it is drawn.\nDisplay=off\n");
}

bool near_background(Rgb c) {
  return std::abs(c.r - kBackground.r) <= kBackgroundTolerance &&
         std::abs(c.g - kBackground.g) <= kBackgroundTolerance &&
         std::abs(c.b - kBackground.b) <= kBackgroundTolerance;
}

// What a picture shows in its middle third: how much of it is not
// background, and in how many shades of the object's grey.
struct Look {
  double object = 0;
  size_t shades = 0;
};

Look look_at(const RgbImage& picture) {
  Look look;
  std::vector<bool> shade(256);
  size_t all = 0, drawn = 0;
  for (int y = picture.height / 3; y < 2 * picture.height / 3; ++y) {
    for (int x = picture.width / 3; x < 2 * picture.width / 3; ++x) {
      const Rgb c = picture.at(x, y);
      ++all;
      if (near_background(c)) continue;
      ++drawn;
      shade[c.g] = true;
    }
  }
  look.object = all ? static_cast<double>(drawn) / all : 0;
  for (const bool s : shade) look.shades += s;
  return look;
}

class PovRayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    povray_ = program_on_path({"povray"});
    if (povray_.empty())
      GTEST_SKIP() << "povray is not on PATH (make test installs Debian's povray)";
  }

  // Runs povray in the test's folder, as a user runs it where the files
  // are; -D: no preview.
  void render(const std::vector<std::string>& args) {
    InDirectory here(dir_.path());
    std::vector<std::string> all = args;
    all.push_back("-D");
    const ProgramRun r = run_program(povray_, all, "", kRenderTimeout);
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  TempDir dir_;
  std::string povray_;
};

// A sphere's scene, rendered as it is: the object fills the middle of the
// picture, shaded smoothly (in many shades, where flat facets would give
// one per facet).
TEST_F(PovRayTest, TheSceneRendersTheObjectSmooth) {
  const double origin[3] = {0, 0, 0};
  const std::vector<Triangle> ball = shapes::grid_sphere(4, 1, origin);  // 192 facets
  dir_.write("ball.pov", pov_scene_text(share_vertices(ball), "ball.pov"));
  render({"ball.pov", "+W160", "+H120"});
  const RgbImage picture = read_png(dir_.file("ball.png"));
  ASSERT_EQ(picture.width, 160);
  ASSERT_EQ(picture.height, 120);
  const Look look = look_at(picture);
  EXPECT_GT(look.object, 0.9);
  EXPECT_GT(look.shades, 40u);
}

// The example morph as an animation: one povray command renders every
// frame, each with the object in the middle, the cube first and the
// sphere last.
TEST_F(PovRayTest, TheAnimationRendersEveryFrame) {
  constexpr int kFrames = 2;
  {
    InDirectory here(dir_.path());
    const std::string answers = std::string(TWEENOID_EXAMPLES) + "/cube.raw " + TWEENOID_EXAMPLES +
                                "/sphere.raw morph " + std::to_string(kFrames) + "\n";
    ASSERT_EQ(run_program(TWEENOID_PROGRAM, {}, answers).exit_code, 0);
    const ProgramRun r =
        run_program(TWEENOID_CONVERT_PROGRAM,
                    {"--animation", "morph.pov", "morph000.raw", "morph001.raw", "morph002.raw"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  render({"morph.ini", "+W96", "+H72"});
  std::vector<RgbImage> pictures;
  for (int k = 0; k <= kFrames; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    pictures.push_back(read_png(dir_.file("morph" + std::to_string(k) + ".png")));
    ASSERT_EQ(pictures.back().width, 96);
    EXPECT_GT(look_at(pictures.back()).object, 0.9);
  }
  EXPECT_FALSE(same_image(pictures.front(), pictures.back()));
}

}  // namespace
}  // namespace tweenoid
