// The animation file of the example morph in Debian's Blender (which make
// test installs), headless, imported with the options the README names
// and the timeline set as it says (blender/check_animation.py): the
// frames become shape keys on Blender's frames 0 to N, the mesh is one
// vertex per point, and Blender's frame k is frame file k to its four
// decimals.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/mesh_fixtures.h"
#include "support/program_path.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tweenoid {
namespace {

// Blender starts slowly on a loaded machine; only a hang waits it out.
constexpr Millis kBlenderTimeout{180000};
constexpr int kFrames = 24;
const std::vector<int> kFramesChecked = {0, 1, 12, 23, 24};

using Point = std::tuple<long, long, long>;

// The distinct points of a frame file in ten-thousandths, sorted.
std::vector<Point> frame_points(const std::string& path) {
  std::set<Point> points;
  for (const Triangle& t : read_back(path)) {
    for (int v = 0; v < 3; ++v) {
      points.insert({std::lround(t.c[3 * v] * 10000.0), std::lround(t.c[3 * v + 1] * 10000.0),
                     std::lround(t.c[3 * v + 2] * 10000.0)});
    }
  }
  return {points.begin(), points.end()};
}

// What the script reports: its first lines by their first word, and the
// points of each frame.
struct BlenderReport {
  std::vector<std::string> shape_keys;
  double first_key = -1, last_key = -1;
  int keys = 0;
  int vertices = 0;
  std::vector<std::vector<Point>> frames;  // by kFramesChecked
};

BlenderReport read_report(const std::string& path) {
  BlenderReport r;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "shape_keys") {
      for (std::string k; words >> k;) r.shape_keys.push_back(k);
    } else if (first == "key_frames") {
      words >> r.first_key >> r.last_key >> r.keys;
    } else if (first == "vertices") {
      words >> r.vertices;
    } else if (first == "frame") {
      r.frames.emplace_back();
    } else if (!r.frames.empty()) {
      long y, z;
      words >> y >> z;
      r.frames.back().emplace_back(std::stol(first), y, z);
    }
  }
  return r;
}

TEST(BlenderImportTest, TheFramesAreShapeKeysOnTheTimeline) {
  const std::string blender = program_on_path({"blender"});
  if (blender.empty())
    GTEST_SKIP() << "blender is not on PATH (make test installs Debian's blender)";
  TempDir dir;
  std::vector<std::string> frames = {"--animation", "morph.glb"};
  {
    InDirectory here(dir.path());
    const std::string answers = std::string(TWEENOID_EXAMPLES) + "/cube.raw " + TWEENOID_EXAMPLES +
                                "/sphere.raw morph " + std::to_string(kFrames) + "\n";
    ASSERT_EQ(run_program(TWEENOID_PROGRAM, {}, answers).exit_code, 0);
    for (int k = 0; k <= kFrames; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "morph%03d.raw", k);
      frames.push_back(name);
    }
    const ProgramRun made = run_program(TWEENOID_CONVERT_PROGRAM, frames);
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }
  std::string checked;
  for (const int k : kFramesChecked) checked += (checked.empty() ? "" : ",") + std::to_string(k);
  const ProgramRun r = run_program(
      blender,
      {"-b", "--factory-startup", "--python-exit-code", "1", "--python", TWEENOID_BLENDER_CHECK,
       "--", dir.file("morph.glb"), dir.file("report.txt"), checked},
      "", kBlenderTimeout);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const BlenderReport report = read_report(dir.file("report.txt"));

  ASSERT_EQ(report.shape_keys.size(), static_cast<size_t>(kFrames));
  EXPECT_EQ(report.shape_keys.front(), "morph001");
  EXPECT_EQ(report.shape_keys.back(), "morph024");
  // A key on every frame 0 to N, and the closing one at N + 1.
  EXPECT_EQ(report.first_key, 0);
  EXPECT_EQ(report.last_key, kFrames + 1);
  EXPECT_EQ(report.keys, kFrames + 2);
  ASSERT_EQ(report.frames.size(), kFramesChecked.size());
  for (size_t i = 0; i < kFramesChecked.size(); ++i) {
    const int k = kFramesChecked[i];
    SCOPED_TRACE("frame " + std::to_string(k));
    const std::vector<Point> want = frame_points(dir.file(frames[static_cast<size_t>(k) + 2]));
    EXPECT_EQ(report.vertices, static_cast<int>(want.size()));  // one vertex per point
    EXPECT_EQ(report.frames[i], want);
  }
}

}  // namespace
}  // namespace tweenoid
