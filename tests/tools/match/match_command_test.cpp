/*
 * Runs the match command on small models written to a temporary directory and checks its exit
 * status, its exact messages and the files it leaves. Most tests call run_match_command in process
 * and capture both streams; a few start the built programs, to check what a user gets from them.
 * The later tests also read the two outputs back, and the last one has tweenoid morph them, to see
 * that points shared at the start are still shared halfway.
 */
#include "match/match_command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "mesh/mesh_io.h"
#include "support/status_assertions.h"
#include "support/command_outcome.h"
#include "support/match_shapes.h"
#include "support/mesh_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tweenoid {
namespace {

using Outcome = CommandOutcome;

const double kCentre[3] = {0, 0, 0};

// Calls the command in this process, with both streams captured as strings, so a test can compare
// a whole message and also see that the other stream stayed empty.
Outcome run(const std::vector<std::string>& args) {
  return run_command(
      [&](std::ostream& out, std::ostream& err) { return run_match_command(args, 3, out, err); });
}

// Returns the path, ready to use as an argument. The file is text with rounded coordinates, so a
// test that compares positions must read it back and not use the triangles it passed in.
std::string write_raw(const TempDir& dir, const std::string& name,
                      const std::vector<Triangle>& triangles) {
  return dir.write(name, triangle_file_bytes(triangles));
}

// Each case must fail with the usage status and exactly one message, before either output is made.
// The inputs a and b are valid files, so the arguments alone are what is refused.
TEST(MatchCommandTest, UsageErrors) {
  TempDir scratch;
  const std::string a = scratch.write("a.raw", "0 0 0 1 0 0 0 1 0\n");
  const std::string b = scratch.write("b.raw", "0 0 1 1 0 1 0 1 1\n");
  // Some cases fix an order of checks. In "--method radial --both --method=layered" the last
  // method counts, so --both can be judged only once all options are read. The two spellings of
  // c.raw must be seen as one file although it does not exist yet, and after "--" the name
  // "-a.raw" counts as a file, which makes three files and leaves OUT2 missing.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "missing SOURCE TARGET OUT1 OUT2"},
      {{a, b, "c.raw"}, "missing OUT2"},
      {{a, b, "c.raw", "d.raw", "e.raw"}, "SOURCE, TARGET, OUT1 and OUT2, not 5 files"},
      {{"--frobnicate", a, b, "c.raw", "d.raw"}, "unknown option '--frobnicate'"},
      {{"--method", "spherical", a, b, "c.raw", "d.raw"},
       "unknown method 'spherical': layered, radial, nearest or normal"},
      {{a, b, "c.raw", "d.raw", "--method"}, "--method needs a value"},
      {{"--subdivide", "9", a, b, "c.raw", "d.raw"},
       "--subdivide takes a count from 0 to 8, not '9'"},
      {{"--subdivide=-1", a, b, "c.raw", "d.raw"},
       "--subdivide takes a count from 0 to 8, not '-1'"},
      {{"--centre", "1,2", a, b, "c.raw", "d.raw"},
       "--centre takes X,Y,Z (three numbers), not '1,2'"},
      {{"--centre", "1,2,3,", a, b, "c.raw", "d.raw"},
       "--centre takes X,Y,Z (three numbers), not '1,2,3,'"},
      {{"--center=1,nan,3", a, b, "c.raw", "d.raw"},
       "--center takes X,Y,Z (three numbers), not '1,nan,3'"},
      {{"--method", "nearest", "--centre", "0,0,0", a, b, "c.raw", "d.raw"},
       "--centre goes with the layered and radial methods, not nearest"},
      {{"--both", a, b, "c.raw", "d.raw"},
       "--both goes with the radial, nearest and normal methods: the layered one (the default) "
       "is both ways already"},
      {{"--method", "radial", "--both", "--method=layered", a, b, "c.raw", "d.raw"},
       "--both goes with the radial, nearest and normal methods: the layered one (the default) "
       "is both ways already"},
      {{a, b, "c.txt", "d.raw"}, "'c.txt': OUT1 must end in " + writable_endings_list(".")},
      {{a, b, "c.raw", "d.blend"}, "'d.blend': OUT2 must end in " + writable_endings_list(".")},
      {{a, b, a, "d.raw"}, "OUT1 '" + a + "' would overwrite SOURCE"},
      {{a, b, "c.raw", scratch.path().string() + "/./b.raw"},
       "OUT2 '" + scratch.path().string() + "/./b.raw' would overwrite TARGET"},
      {{a, b, "c.raw", "c.raw"}, "OUT2 'c.raw' is the same file as OUT1"},
      {{a, b, "c.raw", "./c.raw"},
       "OUT2 './c.raw' is the same file as OUT1"},  // one file not there yet
      {{a, b, "c\x1b[2J.txt", "d.raw"},
       "'c\\x1B[2J.txt': OUT1 must end in " + writable_endings_list(".")},
      {{"--", "-a.raw", b, "c.raw"}, "missing OUT2"},  // a file after "--"
  };
  for (const auto& c : cases) {
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, kExitUsage) << c.message;
    // The case holds only the middle of the message; the program name before it and the hint after
    // it are the same for every usage error. Comparing the whole text also shows that no second
    // error is reported.
    EXPECT_EQ(r.err, "tweenoid-match: " + c.message +
                         "\nTry 'tweenoid-match --help' for more information.\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(scratch.names(), (std::vector<std::string>{"a.raw", "b.raw"}));
}

// Asking for help is no error, so it succeeds although three of the four files are missing, and
// standard error stays empty.
TEST(MatchCommandTest, HelpAndVersionGoToStandardOutput) {
  const Outcome help = run({"a.raw", "--help"});
  EXPECT_EQ(help.status, kExitDone);
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix and leaves the rest of the help text free to change.
  EXPECT_EQ(help.out.rfind("Usage: tweenoid-match [OPTIONS] SOURCE TARGET OUT1 OUT2\n", 0), 0u);
  EXPECT_EQ(help.err, "");
  const Outcome version = run({"--version"});
  EXPECT_EQ(version.status, kExitDone);
  EXPECT_EQ(version.out, "tweenoid-match 0.2\n");
}

// Every bad file stops the run with exit status 1 and its message, and
// leaves the outputs as they were: missing, or an older file untouched.
TEST(MatchCommandTest, BadFilesLeaveNoOutput) {
  TempDir scratch;
  const std::string cube = write_raw(scratch, "cube.raw", shapes::grid_cube(1));
  const std::string empty = scratch.write("empty.raw", "");
  const std::string blank = scratch.write("blank.raw", " \r\n\n");
  // The bad word is on the second line, which is why the expected message has ":2:" after the file
  // name.
  const std::string letters = scratch.write("letters.raw", "0 0 0 1 0 0\n0 one 0\n");
  // A readable file with points and lines but no faces: two "l" lines and one "p" line give the "1
  // point and 2 lines" in the message.
  const std::string lines =
      scratch.write("lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\nl 2 3\np 1\n");
  // One coordinate of 3e18 is enough to pass the limit of 1e18. The file is tried as the source
  // and as the target, since both are checked.
  const std::string far = scratch.write("far.raw", "0 0 0 1 0 0 0 3e18 0\n");
  const std::string missing = scratch.file("missing.raw");
  // A directory whose name ends like a model file, so the name alone cannot give it away and the
  // error has to come from opening or reading it.
  std::filesystem::create_directory(scratch.file("folder.raw"));
  const std::string out1 = scratch.file("out1.raw"), out2 = scratch.file("out2.obj");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{missing, cube, out1, out2}, missing + ": No such file or directory"},
      {{cube, missing, out1, out2}, missing + ": No such file or directory"},
      {{cube, scratch.file("folder.raw"), out1, out2},
       scratch.file("folder.raw") + ": Is a directory"},
      {{empty, cube, out1, out2}, empty + ": no triangles"},
      {{cube, blank, out1, out2}, blank + ": no triangles"},
      {{cube, lines, out1, out2}, lines + ": no triangles (only 1 point and 2 lines)"},
      {{cube, letters, out1, out2}, letters + ":2: not a number: \"one\""},
      {{cube, far, out1, out2},
       far + ": a coordinate is beyond 1e18, more than the ray library takes"},
      {{far, cube, out1, out2},
       far + ": a coordinate is beyond 1e18, more than the ray library takes"},
      {{cube, cube, scratch.file("no/such/folder.raw"), out2},
       scratch.file("no/such/folder.raw") + ": No such file or directory"},
  };
  // The first round starts without out1.raw, the second with an older one in place. All cases of a
  // round share the directory, so a file left by one case would show up in the checks of those
  // after it.
  for (const bool older : {false, true}) {
    if (older) scratch.write("out1.raw", "older\n");
    for (const auto& c : cases) {
      const Outcome r = run(c.args);
      EXPECT_EQ(r.status, kExitFileError) << c.message;
      EXPECT_EQ(r.err, "tweenoid-match: " + c.message + "\n");
      EXPECT_FALSE(scratch.exists("out2.obj")) << c.message;
      // In the first round both sides are empty strings, so the missing file is not read; the next
      // check is the one that tells whether it exists.
      EXPECT_EQ(older ? scratch.read("out1.raw") : "", older ? "older\n" : "") << c.message;
      EXPECT_EQ(scratch.exists("out1.raw"), older) << c.message;
    }
  }
  // Not a temporary left either.
  EXPECT_EQ(scratch.names(),
            (std::vector<std::string>{"blank.raw", "cube.raw", "empty.raw", "far.raw", "folder.raw",
                                      "letters.raw", "lines.obj", "out1.raw"}));
}

// Neither file exists, and the source is the one reported. Its name holds a raw escape byte, which
// a terminal would obey; the message must show it as the four characters \x1B instead.
TEST(MatchCommandTest, MessagesEscapeControlBytes) {
  TempDir scratch;
  const Outcome r = run({scratch.file("a\x1b[2J.raw"), scratch.file("b.raw"), scratch.file("c.raw"),
                         scratch.file("d.raw")});
  EXPECT_EQ(r.status, kExitFileError);
  EXPECT_EQ(r.err,
            "tweenoid-match: " + scratch.file("a\\x1B[2J.raw") + ": No such file or directory\n");
}

TEST(MatchCommandTest, SubdivideCounts) {
  TempDir scratch;
  const std::vector<Triangle> cube = shapes::grid_cube(1);
  const std::string source = write_raw(scratch, "cube.raw", cube);
  const std::string target = write_raw(scratch, "ball.raw", shapes::bumpy_ball(8, 16, 1));
  for (int k = 0; k <= 3; ++k) {
    const Outcome r = run({"--method", "radial", "--subdivide", std::to_string(k), source, target,
                           scratch.file("a.raw"), scratch.file("b.ply")});
    ASSERT_EQ(r.status, kExitDone) << r.err;
    // Each subdivision splits a triangle into four, so the count is shifted by two bits per step:
    // the cube's 12 triangles become 48, 192 and 768 for k = 1, 2 and 3.
    const size_t count = cube.size() << (2 * k);
    EXPECT_EQ(read_back(scratch.file("a.raw")).size(), count) << k;
    EXPECT_EQ(read_back(scratch.file("b.ply")).size(), count) << k;
    // The comma and space in front pin the start of the number, so that 12 is not found inside a
    // longer count such as 112.
    EXPECT_NE(r.err.find(", " + std::to_string(count) + " triangles each\n"), std::string::npos)
        << r.err;
  }
}

// With --both each output holds the source's triangles first and then the target's. The source's
// are in place in OUT1 and moved in OUT2; for the target's it is the other way round.
TEST(MatchCommandTest, BothWaysEndsAreTheTwoObjects) {
  TempDir scratch;
  const std::vector<Triangle> cube = shapes::grid_cube(2);
  const std::vector<Triangle> ball = shapes::bumpy_ball(6, 12, 3);
  const std::string source = write_raw(scratch, "cube.raw", cube);
  const std::string target = write_raw(scratch, "ball.raw", ball);
  const Outcome r = run({"--both", "--method", "radial", source, target, scratch.file("from.raw"),
                         scratch.file("to.raw")});
  ASSERT_EQ(r.status, kExitDone) << r.err;
  // The written files hold four decimals: compare with the inputs as read.
  const std::vector<Triangle> s = read_back(source), t = read_back(target);
  const std::vector<Triangle> from = read_back(scratch.file("from.raw")),
                              to = read_back(scratch.file("to.raw"));
  // The sizes must hold before the comparisons below, which read that many triangles straight from
  // memory; hence ASSERT, which ends the test here.
  ASSERT_EQ(from.size(), s.size() + t.size());
  ASSERT_EQ(to.size(), s.size() + t.size());
  EXPECT_EQ(std::memcmp(from.data(), s.data(), s.size() * sizeof(Triangle)), 0)
      << "frame 0 begins with the source";
  // Skips the source's triangles, which come first in this file too, to reach the target's.
  EXPECT_EQ(std::memcmp(to.data() + s.size(), t.data(), t.size() * sizeof(Triangle)), 0)
      << "frame N ends with the target";
  EXPECT_NE(r.err.find("points of " + source + " onto " + target + " (radial)"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("points of " + target + " onto " + source + " (radial)"), std::string::npos)
      << r.err;
}

// The ball sits off to one side around x = 3, so of all the rays through the cube's points a
// single one meets it. A grid of 4 by 4 squares on six faces gives 6 * 16 * 2 = 192 triangles but
// only 6 * 16 + 2 = 98 distinct points: the message counts a shared point once.
TEST(MatchCommandTest, ProgramSaysHowManyFellBack) {
  TempDir scratch;
  const double beside[3] = {3, 0, 0};
  const std::string source = write_raw(scratch, "cube.raw", shapes::grid_cube(4));
  const std::string target = write_raw(scratch, "ball.raw", shapes::grid_sphere(4, 0.5, beside));
  const ProgramRun r = run_program(
      TWEENOID_MATCH_PROGRAM,
      {"--method=radial", source, target, scratch.file("a.obj"), scratch.file("b.glb")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err,
            "tweenoid-match: moved 98 points of " + source + " onto " + target +
                " (radial); 97 of them met nothing along their ray and went to the closest point\n"
                "tweenoid-match: wrote " +
                scratch.file("a.obj") + " and " + scratch.file("b.glb") + ", 192 triangles each\n");
  // Shows that the built program hands the command's usage status on as its own exit code.
  const ProgramRun usage = run_program(TWEENOID_MATCH_PROGRAM, {"--method"});
  EXPECT_EQ(usage.exit_code, kExitUsage);
}

// The default says what it carried where, and what of the target it had
// to carry back.
TEST(MatchCommandTest, ProgramSaysWhatTheLayeredMatchDid) {
  TempDir scratch;
  const std::string cube = write_raw(scratch, "cube.raw", shapes::grid_cube(4));
  const std::string ball = write_raw(scratch, "ball.raw", shapes::grid_sphere(4, 1, kCentre));
  const std::string ring = write_raw(scratch, "ring.raw", shapes::torus(0.7, 0.3, 24, 12));
  // One pair for each form of the second line. A cube reaches every part of the ball; a ring
  // leaves the ball's poles uncovered, and these parts have to be carried back. The amount is not
  // fixed here, only the words after it.
  const struct {
    std::string source, target, second_line;
  } cases[] = {
      {cube, ball, cube + " covers all of " + ball},
      {ring, ball, "of " + ball + " that " + ring + " leaves uncovered grow out of it"},
  };
  for (const auto& c : cases) {
    const Outcome r = run({c.source, c.target, scratch.file("a.raw"), scratch.file("b.raw")});
    ASSERT_EQ(r.status, kExitDone) << r.err;
    const std::string first =
        "tweenoid-match: carried " + c.source + " onto " + c.target + " (layered) in ";
    EXPECT_EQ(r.err.rfind(first, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.second_line), std::string::npos) << r.err;
    // The layered match decides for itself how many triangles it makes, so the expected count is
    // taken from the first output; the second output and the message must agree with it.
    const size_t count = read_back(scratch.file("a.raw")).size();
    EXPECT_EQ(read_back(scratch.file("b.raw")).size(), count);
    EXPECT_NE(r.err.find("wrote " + scratch.file("a.raw") + " and " + scratch.file("b.raw") + ", " +
                         std::to_string(count) + " triangles each\n"),
              std::string::npos)
        << r.err;
  }
}

// Groups the corners of `before` by position and counts the groups whose
// corners are not all at one position in `after`: 0 when every point that
// was shared is still shared, as a morph without tears has it.
size_t torn_points(const std::vector<Triangle>& before, const std::vector<Triangle>& after) {
  using Key = std::tuple<float, float, float>;
  // Where the first corner seen at each position went; later corners at that position are compared
  // with it.
  std::map<Key, Key> where;
  // Keyed by position, so a point counts once however many of its corners stray: one whose corners
  // go to A, A, B and C adds 1, not 2.
  std::map<Key, bool> torn;
  // Stops at the shorter list, so a frame with more triangles than the model is compared only over
  // the model's own.
  for (size_t t = 0; t < before.size() && t < after.size(); ++t) {
    for (int v = 0; v < 3; ++v) {
      const float* b = &before[t].c[3 * v];
      const float* a = &after[t].c[3 * v];
      const Key key{b[0], b[1], b[2]}, at{a[0], a[1], a[2]};
      // emplace leaves an existing entry alone and returns it, which gives the lookup and the
      // first insertion in one step. Positions are compared exactly, with no tolerance.
      const auto seen = where.emplace(key, at);
      if (!seen.second && seen.first->second != at) torn[key] = true;
    }
  }
  return torn.size();
}

// The middle frame of tweenoid's morph of `from` into `to` (N = 2), as read.
std::vector<Triangle> middle_frame(const TempDir& dir, const std::string& from,
                                   const std::string& to) {
  // The names in the input line are relative, and so are those of the frames, so the working
  // directory has to be set before the program starts. The frames come out as m000.raw to
  // m002.raw; each call in the same directory replaces those of the call before.
  InDirectory in(dir.path());
  const ProgramRun r = run_program(TWEENOID_PROGRAM, {}, from + " " + to + " m 2\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return read_back(dir.file("m001.raw"));
}

// The first check shows that torn_points does find tears: the cube has 12 * 25 = 300 triangles, so
// more than 75 of its 152 distinct points must come apart when the models are morphed unmatched.
// Without it, a count of 0 below would prove little.
TEST(MatchCommandTest, MatchedMorphKeepsSharedPointsTogether) {
  TempDir scratch;
  const std::string cube = write_raw(scratch, "cube.raw", shapes::grid_cube(5));
  const std::string ball = write_raw(scratch, "ball.raw", shapes::bumpy_ball(12, 24, 5));
  const std::vector<Triangle> source = read_back(cube);
  // Paired by position, the two objects tear apart in between.
  EXPECT_GT(torn_points(source, middle_frame(scratch, "cube.raw", "ball.raw")), source.size() / 4);
  // These methods move each shared point once, so corners that start together also end together
  // and meet halfway. The layered method is not in this list, as its triangles may collapse and
  // then part from their neighbours.
  for (const char* method : {"radial", "nearest", "normal"}) {
    const Outcome r =
        run({"--method", method, cube, ball, scratch.file("from.raw"), scratch.file("to.raw")});
    ASSERT_EQ(r.status, kExitDone) << r.err;
    EXPECT_EQ(torn_points(read_back(scratch.file("from.raw")),
                          middle_frame(scratch, "from.raw", "to.raw")),
              0u)
        << method;
  }
}

}  // namespace
}  // namespace tweenoid
