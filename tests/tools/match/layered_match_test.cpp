// tweenoid-match's default, run as a user runs it: the two outputs morphed
// by the real tweenoid, and its first and last frames measured against
// the two models, both ways, and its middle frame for joins that part.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "match/match_command.h"
#include "match_surface_distance.h"
#include "mesh/mesh_io.h"
#include "support/command_outcome.h"
#include "support/match_shapes.h"
#include "support/mesh_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tweenoid {
namespace {

using testing_distance::one_sided_distance;

// The goal for objects spanning about -1 to 1: every point of each end
// frame within this of its model, and every point of the model within
// this of the frame.
constexpr double kGoal = 0.02;
// The points measured lie this far apart at most.
constexpr double kSpacing = 0.01;

struct Frames {
  std::vector<Triangle> first, middle, last;
};

// tweenoid's frames 0, 1 and 2 of the morph of `from` into `to`, as read.
Frames morph(const TempDir& dir, const std::string& from, const std::string& to) {
  InDirectory in(dir.path());
  const ProgramRun r = run_program(TWEENOID_PROGRAM, {}, from + " " + to + " m 2\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return {read_back(dir.file("m000.raw")), read_back(dir.file("m001.raw")),
          read_back(dir.file("m002.raw"))};
}

bool has_area(const Triangle& t) {
  const double u[3] = {double{t.c[3]} - t.c[0], double{t.c[4]} - t.c[1], double{t.c[5]} - t.c[2]};
  const double v[3] = {double{t.c[6]} - t.c[0], double{t.c[7]} - t.c[1], double{t.c[8]} - t.c[2]};
  const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                       u[0] * v[1] - u[1] * v[0]};
  return n[0] != 0 || n[1] != 0 || n[2] != 0;
}

using Key = std::tuple<float, float, float>;

Key corner(const Triangle& t, int k) { return Key{t.c[3 * k], t.c[3 * k + 1], t.c[3 * k + 2]}; }

// The edges that triangles share on their own model but not in the middle
// frame: the joins that part in between. The first `from_source`
// triangles are the source's, joined as they are in frame 0; the rest are
// the target's, joined as they are in the last frame. (On the other model
// triangles that were apart may meet: every point of a disc's ring goes
// to one point of a ball's equator.) Triangles that shrink to no area at
// an end may leave their neighbours.
size_t parted_edges(const Frames& f, size_t from_source) {
  size_t parted = 0;
  for (const bool source : {true, false}) {
    const std::vector<Triangle>* end = source ? &f.first : &f.last;
    // Each edge, by its ends in ascending order, and where those ends are
    // in the middle frame, as the first triangle with it has them.
    std::map<std::pair<Key, Key>, std::pair<Key, Key>> seen;
    for (size_t t = source ? 0 : from_source; t < (source ? from_source : end->size()); ++t) {
      if (!has_area(f.first[t]) || !has_area(f.last[t])) continue;
      for (int k = 0; k < 3; ++k) {
        int a = k, b = (k + 1) % 3;
        if (corner((*end)[t], b) < corner((*end)[t], a)) std::swap(a, b);
        const auto edge = std::make_pair(corner((*end)[t], a), corner((*end)[t], b));
        const auto between = std::make_pair(corner(f.middle[t], a), corner(f.middle[t], b));
        const auto it = seen.emplace(edge, between);
        if (!it.second && it.first->second != between) ++parted;
      }
    }
  }
  return parted;
}

struct PairCase {
  const char* name;
  std::vector<Triangle> source, target;
};

std::vector<PairCase> pairs() {
  return {
      {"a cube onto a bumpy ball", shapes::grid_cube(6), shapes::bumpy_ball(24, 48, 5)},
      // Rays from the middle of its waist leave it three times.
      {"a dumbbell with a thin waist onto a ball", shapes::dumbbell(64, 32),
       shapes::uv_sphere(24, 48)},
      {"a torus onto a ball", shapes::torus(0.7, 0.3, 48, 24), shapes::uv_sphere(24, 48)},
      {"a ball onto a torus", shapes::uv_sphere(24, 48), shapes::torus(0.7, 0.3, 48, 24)},
      {"an open disc onto a cube", shapes::disc(12, 48), shapes::grid_cube(6)},
      {"a ball onto an open disc", shapes::uv_sphere(24, 48), shapes::disc(12, 48)},
  };
}

// With the default options, frame 0 is the source and the last frame the
// target, each both ways to within the goal, and the triangles stay joined
// in between wherever they have area at both ends.
TEST(LayeredMatchTest, EndsAreTheModelsAndJoinsHold) {
  for (const PairCase& c : pairs()) {
    SCOPED_TRACE(c.name);
    TempDir scratch;
    scratch.write("source.raw", triangle_file_bytes(c.source));
    scratch.write("target.raw", triangle_file_bytes(c.target));
    const CommandOutcome r = run_command([&](std::ostream& out, std::ostream& err) {
      return run_match_command({scratch.file("source.raw"), scratch.file("target.raw"),
                                scratch.file("from.raw"), scratch.file("to.raw")},
                               4, out, err);
    });
    ASSERT_EQ(r.status, kExitDone) << r.err;
    // "carried SOURCE onto TARGET (layered) in N triangles": the first N
    // are the source's.
    const std::string in = "(layered) in ";
    const size_t at = r.err.find(in);
    ASSERT_NE(at, std::string::npos) << r.err;
    const size_t from_source = std::stoul(r.err.substr(at + in.size()));
    // The models as the program read them, and the morph's frames.
    const std::vector<Triangle> source = read_back(scratch.file("source.raw"));
    const std::vector<Triangle> target = read_back(scratch.file("target.raw"));
    const Frames f = morph(scratch, "from.raw", "to.raw");
    ASSERT_EQ(f.first.size(), f.last.size());
    ASSERT_EQ(f.middle.size(), f.last.size());
    EXPECT_LE(one_sided_distance(f.first, source, kSpacing), kGoal) << "frame 0 off the source";
    EXPECT_LE(one_sided_distance(source, f.first, kSpacing), kGoal) << "source missed by frame 0";
    EXPECT_LE(one_sided_distance(f.last, target, kSpacing), kGoal) << "frame 2 off the target";
    EXPECT_LE(one_sided_distance(target, f.last, kSpacing), kGoal) << "target missed by frame 2";
    ASSERT_LE(from_source, f.first.size());
    EXPECT_EQ(parted_edges(f, from_source), 0u);
  }
}

// The measure tells: matched by the radial method alone, a torus onto a
// ball misses the ball's poles and a ball onto a torus stretches across
// the torus's hole.
TEST(LayeredMatchTest, RadialAloneMissesWhereTopologyDiffers) {
  const std::vector<Triangle> torus = shapes::torus(0.7, 0.3, 48, 24);
  const std::vector<Triangle> ball = shapes::uv_sphere(24, 48);
  const struct {
    const char* name;
    const std::vector<Triangle>& source;
    const std::vector<Triangle>& target;
    bool target_missed;  // else frame 2 is off the target
  } cases[] = {{"torus onto ball", torus, ball, true}, {"ball onto torus", ball, torus, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir scratch;
    scratch.write("source.raw", triangle_file_bytes(c.source));
    scratch.write("target.raw", triangle_file_bytes(c.target));
    const CommandOutcome r = run_command([&](std::ostream& out, std::ostream& err) {
      return run_match_command(
          {"--method", "radial", scratch.file("source.raw"), scratch.file("target.raw"),
           scratch.file("from.raw"), scratch.file("to.raw")},
          4, out, err);
    });
    ASSERT_EQ(r.status, kExitDone) << r.err;
    const std::vector<Triangle> last = read_back(scratch.file("to.raw"));
    const double off = c.target_missed ? one_sided_distance(c.target, last, kSpacing)
                                       : one_sided_distance(last, c.target, kSpacing);
    EXPECT_GT(off, 0.2);
  }
}

}  // namespace
}  // namespace tweenoid
