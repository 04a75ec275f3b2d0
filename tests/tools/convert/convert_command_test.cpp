/*
 * Runs the convert command inside the test through run(), which hands it two streams and returns
 * its status and both texts. Inputs are small files written into a scratch folder; outputs are
 * read back as triangles or bytes and compared with what went in. The tests go from refused
 * command lines through single conversions, counts, batches and animations to file errors, after
 * which the folder must be as it was. The last test starts the built program instead, so that exit
 * codes and streams are seen from outside.
 */
#include "convert/convert_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "mesh/mesh_io.h"
#include "platform/text_stream.h"
#include "support/status_assertions.h"
#include "support/command_outcome.h"
#include "support/mesh_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tweenoid {
namespace {

using Names = std::vector<std::string>;

using Outcome = CommandOutcome;

// The arguments come without the program's name. Standard output and messages are collected apart,
// so a test can tell a result from a report.
Outcome run(const std::vector<std::string>& args) {
  return run_command(
      [&](std::ostream& out, std::ostream& err) { return run_convert_command(args, out, err); });
}

// Each case is refused on the command line alone: the files named here are never made, yet the
// answer is kExitUsage and not kExitFileError.
TEST(ConvertCommandTest, UsageErrors) {
  // Ends the message for a bad OUT. The message for a bad --to further down lists the same sixteen
  // formats without their dots, so a new format changes both.
  const std::string endings =
      ".raw, .obj, .stl, .ply, .gltf, .glb, .off, .dae, .x3d, .3ds, .3mf, .fbx, .x, .assbin, .pov "
      "or .inc";
  // An option is recognised wherever it stands: -n comes after both files and is still refused as
  // an option, while after "--" the name -cube.obj counts as a file and only OUT is missing.
  // Values are given both ways, joined (--fps=0) and as the next argument (--fps nan), and meet
  // the same range check.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "missing IN and OUT"},
      {{"cube.obj"}, "missing OUT after 'cube.obj'"},
      {{"a.obj", "b.raw", "c.raw"},
       "one IN and one OUT, not 3 files (to convert several, use --to FORMAT)"},
      {{"--frobnicate", "a.obj", "b.raw"}, "unknown option '--frobnicate'"},
      {{"a.obj", "b.raw", "-n"}, "unknown option '-n'"},
      {{"a.obj", "b.txt"}, "'b.txt': OUT must end in " + endings},
      {{"a.raw", "b.blend"}, "'b.blend': OUT must end in " + endings},
      {{"--", "-cube.obj"}, "missing OUT after '-cube.obj'"},  // a file after "--"
      {{"--count"}, "--count needs a FILE"},
      {{"--normalize", "--count", "a.raw"}, "--count and --normalize do not go together"},
      {{"--count", "--to", "glb", "a.raw"}, "--count and --to do not go together"},
      {{"--count=yes", "a.raw"}, "option '--count' takes no value"},
      {{"--to"}, "option '--to' needs a value"},
      {{"--to", "blend", "a.raw"},
       "unknown FORMAT 'blend' for --to: expected raw, obj, stl, ply, gltf, glb, off, dae, x3d, "
       "3ds, 3mf, fbx, x, assbin, pov or inc"},
      {{"--to=glb"}, "--to needs FILEs to convert"},
      {{"-o", "out", "a.raw", "b.glb"}, "-o DIR goes with --to"},
      {{"--to", "glb", "--ascii", "a.raw"}, "--ascii is for .stl and .ply outputs"},
      {{"--ascii", "a.raw", "a.obj"}, "--ascii is for .stl and .ply outputs"},
      {{"--up", "x", "a.stl", "a.raw"}, "bad value 'x' for --up: expected y or z"},
      {{"--fps", "30", "a.raw", "a.glb"}, "--fps and --bounce go with --animation"},
      {{"--bounce", "--to", "glb", "a.raw"}, "--fps and --bounce go with --animation"},
      {{"--animation", "m.glb", "--fps=0", "a.raw"},
       "bad value '0' for --fps: expected frames per second, above 0 and at most 1000"},
      {{"--animation", "m.glb", "--fps", "nan", "a.raw"},
       "bad value 'nan' for --fps: expected frames per second, above 0 and at most 1000"},
      {{"--animation", "m.obj", "a.raw"}, "'m.obj': --animation writes a .glb, .gltf or .pov file"},
      {{"--animation", "m.pov", "--fps", "30", "a.raw"},
       "--fps is for glTF animations: POV-Ray renders a picture per frame"},
      {{"--animation", "m.glb"}, "--animation needs FRAME files"},
      {{"--animation", "m.glb", "--to", "glb", "a.raw"}, "--to and --animation do not go together"},
      {{"--animation", "m.glb", "--normalize", "a.raw"},
       "--animation and --normalize do not go together: each frame would be scaled alone"},
  };
  for (const auto& c : cases) {
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, kExitUsage) << c.message;
    // A usage error is exactly two lines, the problem and then the hint to --help; text before,
    // between or after them fails the comparison.
    EXPECT_EQ(r.err, "tweenoid-convert: " + c.message +
                         "\nTry 'tweenoid-convert --help' for more information.\n");
    // Nothing may reach standard output on an error, or a script reading a count would take the
    // message for its result.
    EXPECT_EQ(r.out, "");
  }
}

// Refused before anything is read or written: an output that is an input
// of the same run, or that two inputs would share.
TEST(ConvertCommandTest, NothingIsWrittenOverAnInput) {
  TempDir scratch;
  const std::string f10 = scratch.write("morph010.raw", "0 0 0 1 0 0 0 1 0\n");
  const std::string f11 = scratch.write("morph011.raw", "0 0 0 2 0 0 0 2 0\n");
  const std::string obj = scratch.write("cube.obj", kCubeObj);
  // Neither this text nor that of m.glb is a mesh. A run that read them before checking its
  // outputs would end in a file error instead of the usage error wanted below.
  const std::string ply = scratch.write("cube.ply", "not read\n");
  const std::string glb = scratch.write("m.glb", "not read either\n");
  // A second name for the same file. Comparing paths as text, even after resolving "..", would not
  // find that this OUT is IN.
  ASSERT_EQ(::link(f10.c_str(), scratch.file("hard.raw").c_str()), 0);
  // Sameness is judged by the file and not its spelling: sub/../morph010.raw is refused although
  // there is no folder sub. With --to, the output takes the input's name with a new ending, so
  // cube.obj and cube.ply meet in cube.glb. The POV-Ray case has two frames, which would be
  // written to m000.inc and m001.inc, and the second of these is itself an input.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      // What the shell makes of morph01[01].raw.
      {{f10, f11},
       "OUT '" + f11 + "' exists and is in the format of IN '" + f10 +
           "': to convert several files, use --to FORMAT; to replace it, remove it first"},
      {{f10, f10}, "OUT '" + f10 + "' is IN itself"},
      {{f10, scratch.file("hard.raw")}, "OUT '" + scratch.file("hard.raw") + "' is IN itself"},
      {{f10, scratch.file("sub/../morph010.raw")},
       "OUT '" + scratch.file("sub/../morph010.raw") + "' is IN itself"},
      {{"--to", "raw", f11, f10},
       "'" + f11 + "' would be written over the input '" + f11 + "': give -o DIR"},
      {{"--to", "obj", "-o", scratch.path().string(), f10, obj},
       "'" + obj + "' would be written over the input '" + obj + "': give -o DIR"},
      {{"--to", "glb", obj, ply},
       "'" + obj + "' and '" + ply + "' would both be written to '" + scratch.file("cube.glb") +
           "'"},
      {{"--to", "glb", "-o", scratch.file("out"), f10,
        scratch.file("../" + scratch.path().filename().string() + "/morph010.raw")},
       "'" + f10 + "' and '" +
           scratch.file("../" + scratch.path().filename().string() + "/morph010.raw") +
           "' would both be written to '" + scratch.file("out/morph010.glb") + "'"},
      {{"--animation", glb, f10, glb},
       "'" + glb + "' would be written over the input '" + glb + "'"},
      // A POV-Ray animation's frame files too.
      {{"--animation", scratch.file("m.pov"), f10, scratch.file("m001.inc")},
       "'" + scratch.file("m001.inc") + "' would be written over the input '" +
           scratch.file("m001.inc") + "'"},
  };
  // Taken once the inputs and the hard link are there, so that a name added or lost later can only
  // come from the runs.
  const Names before = scratch.names();
  for (const auto& c : cases) {
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, kExitUsage) << c.message;
    EXPECT_EQ(r.err, "tweenoid-convert: " + c.message +
                         "\nTry 'tweenoid-convert --help' for more information.\n");
  }
  EXPECT_EQ(scratch.names(), before);
  // Equal names would not show an overwrite. This file is OUT in the first case, so its content is
  // compared as well.
  EXPECT_EQ(read_file(f11), "0 0 0 2 0 0 0 2 0\n");
}

TEST(ConvertCommandTest, HelpAndVersionGoToStandardOutput) {
  // --help wins over the rest of the line: a.obj alone would be a usage error for want of OUT.
  const Outcome help = run({"a.obj", "--help"});
  EXPECT_EQ(help.status, kExitDone);
  // rfind from position 0 can match only at the very start, so this is a test of the prefix, and
  // the help after its first line may change freely.
  EXPECT_EQ(
      help.out.rfind("Usage: tweenoid-convert [--normalize] [--up y|z] [--ascii] IN OUT\n", 0), 0u);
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
  // The cube's file also holds a point and a line, which cannot become triangles; the report
  // counts them so that the loss is not silent.
  EXPECT_EQ(r.err, "tweenoid-convert: " + raw +
                       ": wrote 12 triangles from 1 mesh; left out 1 point and 1 line\n");
  // Both sides are turned into the bytes of a triangle file, so the order of triangles and corners
  // must agree too, not just the set of points.
  EXPECT_EQ(triangle_file_bytes(read_back(raw)), triangle_file_bytes(cube_triangles()));

  // The ending is recognised in capitals, and the name is kept as given: the folder lists
  // again.GLB at the end.
  r = run({raw, scratch.file("again.GLB")});
  ASSERT_EQ(r.status, kExitDone) << r.err;
  EXPECT_EQ(r.err, "tweenoid-convert: " + scratch.file("again.GLB") + ": wrote 12 triangles\n");
  EXPECT_EQ(triangle_file_bytes(read_back(scratch.file("again.GLB"))),
            triangle_file_bytes(cube_triangles()));
  EXPECT_EQ(scratch.names(), (Names{"again.GLB", "cube.obj", "cube.raw"}));
}

TEST(ConvertCommandTest, NormalizeFitsTheCubeFromMinusOneToOne) {
  TempDir scratch;
  // A box 4 by 2 by 1 far from the origin.
  const std::string in = scratch.write("box.raw", "10 20 30\n14 21 30.5\n12 22 31\n");
  ASSERT_EQ(run({"--normalize", in, scratch.file("box.stl")}).status, kExitDone);
  const std::vector<Triangle> tris = read_back(scratch.file("box.stl"));
  ASSERT_EQ(tris.size(), 1u);
  // The box has its centre at (12, 21, 30.5) and its longest side is 4, so a point is taken
  // relative to the centre and scaled by 2 / 4: (10, 20, 30) gives (-2, -1, -0.5) and then (-1,
  // -0.5, -0.25). One factor serves all three axes, which keeps the proportions. These values are
  // exact in a float, so they can be compared with EXPECT_EQ.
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

  // The format of OUT decides, not that of IN: the input that gave 1 triangle as .ply keeps all 3
  // as .raw.
  r = run({in, scratch.file("copy.raw")});
  ASSERT_EQ(r.status, kExitDone) << r.err;
  EXPECT_EQ(read_back(scratch.file("copy.raw")).size(), 3u);
}

TEST(ConvertCommandTest, CountPrintsTheNumberAlone) {
  TempDir scratch;
  // t.raw holds 13 numbers: nine make the first triangle, and the four left over still count as a
  // second. An empty file is no error here and counts as 0, although an animation refuses it as a
  // frame.
  const struct {
    std::string file;
    const char* out;
  } cases[] = {
      {scratch.write("cube.obj", kCubeObj), "12\n"},
      {scratch.write("t.raw", "1 2 3 4 5 6 7 8 9\n10 11 12 13\n"),
       "2\n"},  // as the morph pairs them
      {scratch.write("empty.raw", ""), "0\n"},
  };
  for (const auto& c : cases) {
    const Outcome r = run({"--count", c.file});
    EXPECT_EQ(r.status, kExitDone) << r.err;
    // A single file is counted without its name, so the output can be used as a number directly.
    EXPECT_EQ(r.out, c.out) << c.file;
    EXPECT_EQ(r.err, "");
  }
}

// Several files: a line each with the name, and a file that can't be read
// does not stop the others.
TEST(ConvertCommandTest, CountOfSeveralFilesNamesEach) {
  TempDir scratch;
  const std::string cube = scratch.write("cube.obj", kCubeObj);
  // A line break in a file name would split the line of its count in two; it is shown as \x0A
  // instead, which keeps one line per file.
  const std::string odd = scratch.write("new\nline.raw", "1 2 3 4 5 6 7 8 9\n");
  const Outcome r = run({"--count", cube, scratch.file("missing.raw"), odd});
  // One unreadable file is enough for the error status, even though both other counts are printed,
  // the one after it included.
  EXPECT_EQ(r.status, kExitFileError);
  EXPECT_EQ(r.out, cube + ": 12\n" + scratch.file("new\\x0Aline.raw") + ": 1\n");
  EXPECT_EQ(r.err,
            "tweenoid-convert: " + scratch.file("missing.raw") + ": No such file or directory\n");
}

TEST(ConvertCommandTest, ToConvertsEachFileBesideItselfOrIntoAFolder) {
  TempDir scratch;
  const std::string a = scratch.write("morph000.raw", "0 0 0 1 0 0 0 1 0\n");
  const std::string b = scratch.write("morph001.raw", "0 0 0 2 0 0 0 2 0\n");
  const std::string c = scratch.write("v1.2.raw", "0 0 0 3 0 0 0 3 0\n");
  // The format may be given in capitals, and in the next run with a leading dot. The ending of the
  // output comes out in small letters either way.
  Outcome r = run({"--to", "GLB", a, b});
  ASSERT_EQ(r.status, kExitDone) << r.err;
  EXPECT_EQ(r.err, "tweenoid-convert: " + scratch.file("morph000.glb") + ": wrote 1 triangle\n" +
                       "tweenoid-convert: " + scratch.file("morph001.glb") +
                       ": wrote 1 triangle\n");
  // Number 3 is the x of the second point: 2 in morph001.raw but 1 in morph000.raw, so a mix-up of
  // inputs and outputs would show.
  EXPECT_EQ(read_back(scratch.file("morph001.glb"))[0].c[3], 2.0f);

  // A missing folder is made; a file that fails leaves the others done.
  r = run(
      {"--to=.stl", "--ascii", "-o", scratch.file("out/stl"), a, scratch.file("missing.raw"), c});
  EXPECT_EQ(r.status, kExitFileError);
  // The reports follow the order of the inputs, the failure in its place between the two
  // successes. Only the last ending of a name is replaced: v1.2.raw becomes v1.2.stl, not v1.stl.
  EXPECT_EQ(r.err, "tweenoid-convert: " + scratch.file("out/stl/morph000.stl") +
                       ": wrote 1 triangle\n" + "tweenoid-convert: " + scratch.file("missing.raw") +
                       ": No such file or directory\n" + "tweenoid-convert: " +
                       scratch.file("out/stl/v1.2.stl") + ": wrote 1 triangle\n");
  // An ASCII STL begins with the word "solid", which shows that --ascii holds for the files of a
  // --to run too.
  EXPECT_EQ(read_file(scratch.file("out/stl/v1.2.stl")).rfind("solid", 0), 0u);
  // The second run adds nothing here but the folder: with -o, no output is written beside its
  // input.
  EXPECT_EQ(scratch.names(), (Names{"morph000.glb", "morph000.raw", "morph001.glb", "morph001.raw",
                                    "out", "v1.2.raw"}));

  r = run({"--to", "obj", "-o", a, b});  // a file where the folder should be
  EXPECT_EQ(r.status, kExitFileError);
  // The message must name the value of -o, not the input b, since that is the path that has to
  // change.
  EXPECT_EQ(r.err.rfind("tweenoid-convert: " + a + ": ", 0), 0u) << r.err;
}

// A Z-up STL (as Blender writes them) comes out Y-up, and goes back the
// same; glTF is Y-up by definition and is not turned.
TEST(ConvertCommandTest, UpZTurnsMeshFilesToYUpAndBack) {
  TempDir scratch;
  // A triangle standing up along +z.
  const std::vector<Triangle> z_up = {{{0, 0, 0, 1, 0, 0, 0, 0, 2}}};
  // The same triangle after the turn: its tip moves from (0, 0, 2) to (0, 2, 0), and the two
  // points on the x axis stay where they are.
  const std::vector<Triangle> y_up = {{{0, 0, 0, 1, 0, 0, 0, 2, 0}}};
  std::string bytes;
  ASSERT_TRUE(is_ok(export_mesh(z_up, FileFormat::kStl, false, "z.stl", &bytes)));
  const std::string stl = scratch.write("z.stl", bytes);

  // Here the input is the side that is turned, as an STL; the triangle file is written Y-up.
  ASSERT_EQ(run({"--up", "z", stl, scratch.file("y.raw")}).status, kExitDone);
  EXPECT_EQ(triangle_file_bytes(read_back(scratch.file("y.raw"))), triangle_file_bytes(y_up));
  // Now the output is turned. The triangle file is taken as Y-up in spite of --up, and equal bytes
  // show that the two turns cancel exactly.
  ASSERT_EQ(run({"--up=Z", scratch.file("y.raw"), scratch.file("back.stl")}).status, kExitDone);
  EXPECT_EQ(read_file(scratch.file("back.stl")), bytes);
  ASSERT_EQ(run({"--up", "z", scratch.file("y.raw"), scratch.file("y.glb")}).status, kExitDone);
  EXPECT_EQ(triangle_file_bytes(read_back(scratch.file("y.glb"))), triangle_file_bytes(y_up));
  // With --animation, --up z says the frames are Z-up, triangle files too.
  const std::string z_raw = scratch.write("z.raw", triangle_file_bytes(z_up));
  // The STL and the triangle file hold the same Z-up triangle, so both must give the Y-up one. The
  // second round finds m.glb already there and replaces it: an earlier output is no obstacle as
  // long as it is not one of the inputs.
  for (const std::string& frame : {stl, z_raw}) {
    ASSERT_EQ(run({"--up", "z", "--animation", scratch.file("m.glb"), frame, frame}).status,
              kExitDone);
    EXPECT_EQ(triangle_file_bytes(read_back(scratch.file("m.glb"))),
              triangle_file_bytes(y_up));  // frame 0
  }
}

TEST(ConvertCommandTest, AnimationOfFramesAndItsRefusals) {
  TempDir scratch;
  std::vector<std::string> frames;
  // The first triangle grows from side 1 to side 3, so the frames differ while their triangle
  // counts agree.
  for (int k = 0; k < 3; ++k) {
    const std::string s = std::to_string(k + 1);
    // The second triangle is the origin in every frame: never seen, left out.
    frames.push_back(scratch.write("f" + std::to_string(k) + ".raw",
                                   "0 0 0 " + s + " 0 0 0 " + s + " 0\n0 0 0 0 0 0 0 0 0\n"));
  }
  std::vector<std::string> args = {"--animation", scratch.file("m.gltf"), "--fps", "12.5",
                                   "--bounce"};
  args.insert(args.end(), frames.begin(), frames.end());
  Outcome r = run(args);
  ASSERT_EQ(r.status, kExitDone) << r.err;
  // A triangle can go only if it is a point in every frame. Leaving it out of some frames alone
  // would make their counts unequal, and the frames could no longer be matched.
  EXPECT_EQ(r.err, "tweenoid-convert: " + scratch.file("m.gltf") +
                       ": wrote 3 frames of 1 triangle; left out 1 triangle collapsed to a point "
                       "in every frame\n");
  const std::string gltf = read_file(scratch.file("m.gltf"));
  EXPECT_NE(gltf.find("\"targetNames\":[\n"), std::string::npos) << gltf.substr(0, 200);
  // A frame is named after its file, without folder and ending: f2.raw becomes f2.
  EXPECT_NE(gltf.find("\"f2\""), std::string::npos);
  EXPECT_EQ(read_back(scratch.file("m.gltf")).size(), 1u);

  // Frames of different sizes, or one without triangles: no file at all.
  const std::string big =
      scratch.write("big.raw", "0 0 0 1 0 0 0 1 0\n1 1 1 2 2 2 3 3 4\n5 5 5 6 6 6 7 7 8\n");
  const std::string empty = scratch.write("empty.raw", "");
  const Names before = scratch.names();
  r = run({"--animation", scratch.file("n.glb"), frames[0], big});
  EXPECT_EQ(r.status, kExitFileError);
  // The count of 2 for the first frame includes the triangle at the origin: the numbers are those
  // of the files, before collapsed triangles are left out.
  EXPECT_EQ(r.err, "tweenoid-convert: " + big + " has 3 triangles, " + frames[0] +
                       " 2: the frames of an animation must have as many\n");
  // These two differ in size as well, 0 against 3, but the frame without triangles is reported
  // first, as that is the plainer cause.
  r = run({"--animation", scratch.file("n.glb"), empty, big});
  EXPECT_EQ(r.status, kExitFileError);
  EXPECT_EQ(r.err, "tweenoid-convert: " + empty + ": no triangles\n");
  // Neither n.glb nor a temporary of it may be left by the two refused runs.
  EXPECT_EQ(scratch.names(), before);
}

// A morph's frames given as the shell sorts them past frame 999 are taken
// in frame order, and a POV-Ray animation is a scene, its .ini and a mesh
// per frame.
TEST(ConvertCommandTest, AnimationsTakeTheFramesInFrameOrder) {
  TempDir scratch;
  std::vector<std::string> frames;
  // By name, f10 sorts before f8. The number is also used as a coordinate, so a frame can be told
  // by its content after its name is gone.
  for (const int k : {10, 8, 9}) {
    const std::string s = std::to_string(k);
    frames.push_back(scratch.write("f" + s + ".raw", "0 0 0 " + s + " 0 0 0 " + s + " 0\n"));
  }
  // A changed order is announced, with the first and last frame as sorted, so that a user who
  // meant the given order notices.
  const std::string order = "tweenoid-convert: taking the 3 frames " + scratch.file("f8.raw") +
                            " to " + scratch.file("f10.raw") +
                            " in frame order, not in the order given\n";
  std::vector<std::string> args = {"--animation", scratch.file("m.gltf")};
  args.insert(args.end(), frames.begin(), frames.end());
  Outcome r = run(args);
  ASSERT_EQ(r.status, kExitDone) << r.err;
  EXPECT_EQ(r.err, order + "tweenoid-convert: " + scratch.file("m.gltf") +
                       ": wrote 3 frames of 1 triangle\n");
  const std::string gltf = read_file(scratch.file("m.gltf"));
  // The first frame in order is the mesh itself and the later ones are its targets, so f8 is the
  // mesh's name and is missing from targetNames.
  EXPECT_NE(gltf.find("\"name\":\"f8\""), std::string::npos);
  EXPECT_NE(gltf.find("\"targetNames\":[\n\"f9\",\n\"f10\"]"), std::string::npos);

  // Replaces the value of --animation; the new ending alone selects POV-Ray. The frames in args
  // are still unsorted, so the notice about their order is expected again.
  args[1] = scratch.file("m.pov");
  r = run(args);
  ASSERT_EQ(r.status, kExitDone) << r.err;
  // The mesh files are numbered by place from 0, not by the frames' own numbers: f8, f9 and f10
  // become m000, m001 and m002.
  EXPECT_EQ(r.err, order + "tweenoid-convert: " + scratch.file("m.pov") +
                       ": wrote 3 frames of 1 triangle\ntweenoid-convert: with " +
                       scratch.file("m.ini") + " and " + scratch.file("m000.inc") + " to " +
                       scratch.file("m002.inc") +
                       "; render it with: povray m.ini (in its folder)\n");
  EXPECT_EQ(scratch.names(), (Names{"f10.raw", "f8.raw", "f9.raw", "m.gltf", "m.ini", "m.pov",
                                    "m000.inc", "m001.inc", "m002.inc"}));
  // Frame 2 is f10, its second point at x = 10, z negated for POV-Ray.
  EXPECT_NE(read_file(scratch.file("m002.inc")).find("<10,0,0>"), std::string::npos);
  // Counting starts at 0, so three frames end at 2; a 3 here would ask for a mesh file that is not
  // written.
  EXPECT_NE(read_file(scratch.file("m.ini")).find("Final_Frame=2\n"), std::string::npos);
}

TEST(ConvertCommandTest, FileErrorsNameTheFileAndLeaveNoOutput) {
  TempDir scratch;
  const std::string old_output = "the output of an earlier run\n";
  // A failed run must not cost the user an earlier result, so both names exist beforehand with
  // known text. The cases that write to them pair different formats, because an existing OUT in
  // the format of IN would be a usage error.
  scratch.write("out.raw", old_output);
  scratch.write("out.obj", old_output);
  // A folder with the ending of a mesh file gets past the check of OUT's ending, and so is met as
  // a file error.
  ASSERT_EQ(::mkdir(scratch.file("folder.obj").c_str(), 0777), 0);
  // In bad.raw the text 9,5 stands on the third line, hence the ":3:". The message for lines.obj
  // says what the file does hold, one line, so that it is not mistaken for an empty one. The last
  // two cases share good.obj and differ in why OUT cannot be written: it is a folder, or its
  // folder is missing.
  const struct {
    std::string in, out;
    // After "tweenoid-convert: ", the whole line; one ending in ": " is
    // followed by the reader's or the import library's own words.
    std::string message;
  } cases[] = {
      {scratch.file("missing.raw"), "out.obj",
       scratch.file("missing.raw") + ": No such file or directory"},
      {scratch.write("bad.raw", "1 2 3\n4 5 6\n7 8 9,5\n"), "out.obj",
       scratch.file("bad.raw") + ":3: "},
      {scratch.write("bad.ply", "ply\nformat ascii 1.0\nelement vertex\nend_header\n"), "out.raw",
       scratch.file("bad.ply") + ": "},
      {scratch.write("lines.obj", "v 0 0 0\nv 1 1 1\nl 1 2\n"), "out.raw",
       scratch.file("lines.obj") + ": no triangles (only 1 line)"},
      {scratch.write("empty.raw", "\n"), "out.obj", scratch.file("empty.raw") + ": no triangles"},
      {scratch.write("origin.raw", "0 0 0 0 0 0 0 0 0\n"), "out.obj",
       scratch.file("origin.raw") + ": every triangle is collapsed to a point"},
      {scratch.write("good.obj", kCubeObj), "folder.obj",
       scratch.file("folder.obj") + ": Is a directory"},
      {scratch.file("good.obj"), "no/such.raw",
       scratch.file("no/such.raw") + ": No such file or directory"},
  };
  // Must come after the array, whose initialisers write the input files.
  const Names before = scratch.names();
  for (const auto& c : cases) {
    const Outcome r = run({c.in, scratch.file(c.out)});
    EXPECT_EQ(r.status, kExitFileError) << c.message;
    // A final space marks an open-ended message. Its start is compared, and the first line break
    // must be the last character, so that a longer report from a library cannot spread over
    // several lines.
    if (c.message.back() == ' ') {
      EXPECT_EQ(r.err.rfind("tweenoid-convert: " + c.message, 0), 0u) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
    } else {
      EXPECT_EQ(r.err, "tweenoid-convert: " + c.message + "\n");
    }
  }
  EXPECT_EQ(scratch.names(), before);
  // The list of names would be the same had the old outputs been emptied or half written; only
  // their content shows that they were left alone.
  EXPECT_EQ(read_file(scratch.file("out.raw")), old_output);
  EXPECT_EQ(read_file(scratch.file("out.obj")), old_output);
}

// The program itself: its exit statuses reach the shell, and messages go to
// the right stream.
TEST(ConvertProgramTest, ExitStatusesAndStreams) {
  TempDir scratch;
  const std::string in = scratch.write("cube.obj", kCubeObj);

  // The codes are given as plain numbers from here on, since 0, 1 and 2 are what a calling script
  // sees.
  ProgramRun r = run_program(TWEENOID_CONVERT_PROGRAM, {in, scratch.file("cube.raw")});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("wrote 12 triangles"), std::string::npos);
  // Counts the file that the run before has written, so the two must stay in this order.
  r = run_program(TWEENOID_CONVERT_PROGRAM, {"--count", scratch.file("cube.raw")});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "12\n");

  r = run_program(TWEENOID_CONVERT_PROGRAM,
                  {scratch.write("bad.raw", "1 2 x\n"), scratch.file("bad.obj")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "tweenoid-convert: " + scratch.file("bad.raw") + ":1: not a number: \"x\"\n");
  // The input fails on its first line, and no empty or partial output may remain to be taken for a
  // result.
  EXPECT_FALSE(scratch.exists("bad.obj"));

  // A lone IN is a usage error, told from a bad file by code 2 instead of 1.
  r = run_program(TWEENOID_CONVERT_PROGRAM, {in});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("Try 'tweenoid-convert --help'"), std::string::npos);
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace tweenoid
