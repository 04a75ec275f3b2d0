/*
 * Runs the convert command inside the test process, with string streams for its output, and checks
 * exit statuses, messages and the files left behind. The conversion tests write an input into a
 * temporary folder, call run(), and load the result again with read_back(), so that the content is
 * compared and not just the success. The last test starts the real program instead, since only
 * that shows what a shell gets.
 */
#include "convert/convert_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "convert/mesh_io.h"
#include "mesh_fixtures.h"
#include "platform/text_stream.h"
#include "run_program.h"
#include "temp_dir.h"

namespace tweenoid {
namespace {

using Names = std::vector<std::string>;

struct Outcome {
  int status;
  std::string out, err;
};

// Calls the command's entry function directly, so no child process is needed and the two streams
// are captured apart.
Outcome run(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = run_convert_command(args, out, err);
  return {status, out.str(), err.str()};
}

// Uses EXPECT because gtest's ASSERT macros work only in functions returning void. After a failed
// load the test is marked failed but goes on with whatever triangles obj holds, so callers that
// index the result check its size first.
std::vector<Triangle> read_back(const std::string& path) {
  ImportedObject obj;
  std::string error;
  EXPECT_TRUE(load_object(path, &obj, &error)) << error;
  return obj.triangles;
}

TEST(ConvertCommandTest, UsageErrors) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "missing IN and OUT"},
      {{"cube.obj"}, "missing OUT after 'cube.obj'"},
      {{"a.obj", "b.raw", "c.raw"}, "one IN and one OUT, not 3 files"},
      {{"--frobnicate", "a.obj", "b.raw"}, "unknown option '--frobnicate'"},
      {{"a.obj", "b.raw", "-n"}, "unknown option '-n'"},
      {{"a.obj", "b.txt"}, "'b.txt': OUT must end in .raw, .obj, .stl, .ply, .gltf or .glb"},
      {{"a.raw", "b.off"}, "'b.off': OUT must end in .raw, .obj, .stl, .ply, .gltf or .glb"},
      {{"--", "-cube.obj"}, "missing OUT after '-cube.obj'"},  // a file after "--"
      {{"--count"}, "--count needs a FILE"},
      {{"--count", "a.raw", "b.raw"}, "--count takes one FILE"},
      {{"--normalize", "--count", "a.raw"}, "--count and --normalize do not go together"},
  };
  // The whole error text is compared, so a second message or a missing hint line fails the case
  // too.
  for (const auto& c : cases) {
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, kExitUsage) << c.message;
    EXPECT_EQ(r.err, std::string("tweenoid-convert: ") + c.message +
                         "\nTry 'tweenoid-convert --help' for more information.\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST(ConvertCommandTest, HelpAndVersionGoToStandardOutput) {
  // The file alone would be a usage error, as OUT is missing; --help must win over that, even
  // after a file name.
  const Outcome help = run({"a.obj", "--help"});
  EXPECT_EQ(help.status, kExitDone);
  // rfind() with position 0 can match only at the start, so this tests the prefix and leaves the
  // rest of the help text free.
  EXPECT_EQ(help.out.rfind("Usage: tweenoid-convert [--normalize] IN OUT\n", 0), 0u);
  EXPECT_EQ(help.err, "");
  const Outcome version = run({"--version"});
  EXPECT_EQ(version.status, kExitDone);
  EXPECT_EQ(version.out, "tweenoid-convert 0.2\n");
}

TEST(ConvertCommandTest, MeshToTriangleFileAndBack) {
  TempDir scratch;
  const std::string obj = scratch.write("cube.obj", kCubeObj);
  const std::string raw = scratch.file("cube.raw");
  Outcome r = run({obj, raw});
  ASSERT_EQ(r.status, kExitDone) << r.err;
  // The counts come from kCubeObj, which must therefore hold one point and one line besides the
  // cube's 12 triangles.
  EXPECT_EQ(r.err, "tweenoid-convert: " + raw + ": wrote 12 triangles from 1 mesh; left out 1 point and 1 line\n");
  EXPECT_EQ(triangle_file_bytes(read_back(raw)), triangle_file_bytes(cube_triangles()));

  // The second step reads the first one's output, and its ending in capitals must choose the
  // format just as ".glb" would.
  r = run({raw, scratch.file("again.GLB")});
  ASSERT_EQ(r.status, kExitDone) << r.err;
  EXPECT_EQ(r.err, "tweenoid-convert: " + scratch.file("again.GLB") + ": wrote 12 triangles\n");
  EXPECT_EQ(triangle_file_bytes(read_back(scratch.file("again.GLB"))), triangle_file_bytes(cube_triangles()));
  EXPECT_EQ(scratch.names(), (Names{"again.GLB", "cube.obj", "cube.raw"}));
}

TEST(ConvertCommandTest, NormalizeFitsTheCubeFromMinusOneToOne) {
  TempDir scratch;
  // A box 4 by 2 by 1 far from the origin.
  const std::string in = scratch.write("box.raw", "10 20 30\n14 21 30.5\n12 22 31\n");
  ASSERT_EQ(run({"--normalize", in, scratch.file("box.stl")}).status, kExitDone);
  const std::vector<Triangle> tris = read_back(scratch.file("box.stl"));
  ASSERT_EQ(tris.size(), 1u);
  // The box's centre is (12, 21, 30.5) and its longest side is 4, so each coordinate has the
  // centre taken off and is divided by 2: 10 becomes (10 - 12) / 2 = -1, 20 becomes -0.5 and 30
  // becomes -0.25. One scale serves all axes, which keeps the proportions. These values are exact
  // in binary, so plain equality works.
  const float want[9] = {-1, -0.5f, -0.25f, 1, 0, 0, 0, 0.5f, 0.25f};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(tris[0].c[i], want[i]) << i;
}

TEST(ConvertCommandTest, MeshFilesGetNoPointTriangles) {
  TempDir scratch;
  // A frame of a morph towards a smaller object: two triangles have reached
  // the origin. A triangle file keeps them (frames pair by position).
  const std::string in = scratch.write("morph012.raw",
                                       "0 0 0 1 0 0 0 1 0\n"
                                       "0 0 0 0 0 0 0 0 0\n"
                                       "0 0 0 0 0 0 0 0 0\n");
  Outcome r = run({in, scratch.file("morph012.ply")});
  ASSERT_EQ(r.status, kExitDone) << r.err;
  EXPECT_EQ(r.err, "tweenoid-convert: " + scratch.file("morph012.ply") +
                       ": wrote 1 triangle; left out 2 triangles collapsed to a point\n");
  EXPECT_EQ(read_back(scratch.file("morph012.ply")).size(), 1u);

  // The same input to a triangle file: all three triangles must come back, the two collapsed ones
  // included.
  r = run({in, scratch.file("copy.raw")});
  ASSERT_EQ(r.status, kExitDone) << r.err;
  EXPECT_EQ(read_back(scratch.file("copy.raw")).size(), 3u);
}

TEST(ConvertCommandTest, CountPrintsTheNumberAlone) {
  TempDir scratch;
  // The second file has 13 numbers, nine for one triangle and four that begin another; the
  // incomplete one counts, which gives 2.
  const struct {
    std::string file;
    const char* out;
  } cases[] = {
      {scratch.write("cube.obj", kCubeObj), "12\n"},
      {scratch.write("t.raw", "1 2 3 4 5 6 7 8 9\n10 11 12 13\n"), "2\n"},  // as the morph pairs them
      {scratch.write("empty.raw", ""), "0\n"},
  };
  for (const auto& c : cases) {
    const Outcome r = run({"--count", c.file});
    EXPECT_EQ(r.status, kExitDone) << r.err;
    EXPECT_EQ(r.out, c.out) << c.file;
    EXPECT_EQ(r.err, "");
  }
}

TEST(ConvertCommandTest, FileErrorsNameTheFileAndLeaveNoOutput) {
  TempDir scratch;
  // Earlier output stands at the paths the failing runs aim for, so a run that empties or replaces
  // its output before failing is caught at the end.
  const std::string old_output = "the output of an earlier run\n";
  scratch.write("out.raw", old_output);
  scratch.write("out.obj", old_output);
  ASSERT_EQ(::mkdir(scratch.file("folder.obj").c_str(), 0777), 0);
  const struct {
    std::string in, out;
    // After "tweenoid-convert: ", the whole line; one ending in ": " is
    // followed by the reader's or the import library's own words.
    std::string message;
  } cases[] = {
      {scratch.file("missing.raw"), "out.obj", scratch.file("missing.raw") + ": No such file or directory"},
      {scratch.write("bad.raw", "1 2 3\n4 5 6\n7 8 9,5\n"), "out.obj", scratch.file("bad.raw") + ":3: "},
      {scratch.write("bad.ply", "ply\nformat ascii 1.0\nelement vertex\nend_header\n"), "out.raw",
       scratch.file("bad.ply") + ": "},
      {scratch.write("lines.obj", "v 0 0 0\nv 1 1 1\nl 1 2\n"), "out.raw",
       scratch.file("lines.obj") + ": no triangles (only 1 line)"},
      {scratch.write("empty.raw", "\n"), "out.obj", scratch.file("empty.raw") + ": no triangles"},
      {scratch.write("origin.raw", "0 0 0 0 0 0 0 0 0\n"), "out.obj",
       scratch.file("origin.raw") + ": every triangle is collapsed to a point"},
      {scratch.write("good.obj", kCubeObj), "folder.obj", scratch.file("folder.obj") + ": Is a directory"},
      {scratch.file("good.obj"), "no/such.raw", scratch.file("no/such.raw") + ": No such file or directory"},
  };
  // Taken after the table is built, because building it writes the input files. That is also why
  // the last case can name good.obj, which the case before it wrote.
  const Names before = scratch.names();
  for (const auto& c : cases) {
    const Outcome r = run({c.in, scratch.file(c.out)});
    EXPECT_EQ(r.status, kExitFileError) << c.message;
    // A message ending in a blank is only the part known beforehand, so it is matched as a prefix;
    // the others must match to the last character.
    if (c.message.back() == ' ') {
      EXPECT_EQ(r.err.rfind("tweenoid-convert: " + c.message, 0), 0u) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
    } else {
      EXPECT_EQ(r.err, "tweenoid-convert: " + c.message + "\n");
    }
  }
  // Checked once after all the cases: an added name means that some failing run left an output or
  // a temporary file.
  EXPECT_EQ(scratch.names(), before);
  EXPECT_EQ(read_file(scratch.file("out.raw")), old_output);
  EXPECT_EQ(read_file(scratch.file("out.obj")), old_output);
}

// The program itself: its exit statuses reach the shell, and messages go to
// the right stream.
TEST(ConvertProgramTest, ExitStatusesAndStreams) {
  TempDir scratch;
  const std::string in = scratch.write("cube.obj", kCubeObj);

  // The exit codes here are plain numbers, not the kExit constants, so a changed constant cannot
  // slip through: 0 for done, 1 for a file error, 2 for wrong usage.
  ProgramRun r = run_program(TWEENOID_CONVERT_PROGRAM, {in, scratch.file("cube.raw")});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("wrote 12 triangles"), std::string::npos);
  // Reads the file the run before it made, so the order of these two matters.
  r = run_program(TWEENOID_CONVERT_PROGRAM, {"--count", scratch.file("cube.raw")});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "12\n");

  r = run_program(TWEENOID_CONVERT_PROGRAM, {scratch.write("bad.raw", "1 2 x\n"), scratch.file("bad.obj")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "tweenoid-convert: " + scratch.file("bad.raw") + ":1: not a number: \"x\"\n");
  // The input fails on its first line, and the output path must not exist afterwards, not even as
  // an empty file.
  EXPECT_FALSE(scratch.exists("bad.obj"));

  r = run_program(TWEENOID_CONVERT_PROGRAM, {in});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("Try 'tweenoid-convert --help'"), std::string::npos);
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace tweenoid
