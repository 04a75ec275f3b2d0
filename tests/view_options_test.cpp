/*
 * Checks the viewer's command line at two levels: parse_view_options() is called in-process for
 * the values it sets, and whole runs through run_view() show the exit status, the two streams and
 * the files left behind. Tables of command lines drive these tests, and their failure messages
 * quote arguments to show which row went wrong. picture_path() is checked on its own, as a mapping
 * from one name to another.
 */
#include "view_options.h"

#include <gtest/gtest.h>

#include "view_test_support.h"

namespace tweenoid {
namespace {

// Takes `args` by value because the program name is put in front, as argv[0]. The pointers in
// `argv` point into the strings of `args`, so `args` must not change once they are collected.
ParseOutcome parse(std::vector<std::string> args, ViewOptions* o, std::string* error) {
  args.insert(args.begin(), "tweenoid-view");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  return parse_view_options(static_cast<int>(argv.size()), argv.data(), o, error);
}

TEST(ViewOptionsTest, GoodCommandLines) {
  struct Case {
    std::vector<std::string> args;
    OutputMode mode;
    int width, height;
    double azimuth, elevation;
    bool wire, bounce;
    int delay, jobs;
    std::vector<std::string> files;
  };
  // Every row spells out every field, so the defaults are tested along with what the options set:
  // 480 by 480, azimuth 35, elevation 25, delay 4, jobs 0.
  const Case cases[] = {
      {{"a.raw"}, OutputMode::kPictures, 480, 480, 35, 25, false, false, 4, 0, {"a.raw"}},
      {{"--size", "640x360", "--view=-90.5,90", "--wire", "a", "b"},
       OutputMode::kPictures, 640, 360, -90.5, 90, true, false, 4, 0, {"a", "b"}},
      {{"--gif", "m.gif", "--bounce", "--delay=10", "-j", "3", "f0", "f1"},
       OutputMode::kGif, 480, 480, 35, 25, false, true, 10, 3, {"f0", "f1"}},
      // A contact sheet's tiles are small unless --size says otherwise.
      {{"--sheet", "s.png", "f"}, OutputMode::kSheet, 160, 160, 35, 25, false, false, 4, 0, {"f"}},
      {{"--sheet=s.png", "--size", "1X4096", "f"},
       OutputMode::kSheet, 1, 4096, 35, 25, false, false, 4, 0, {"f"}},
      // After "--" and alone, a dash is a file name.
      {{"--", "--wire", "-"}, OutputMode::kPictures, 480, 480, 35, 25, false, false, 4, 0,
       {"--wire", "-"}},
  };
  for (const Case& c : cases) {
    ViewOptions o;
    std::string error;
    // Stops at a refused command line, since the fields compared below mean something only after
    // kRun.
    ASSERT_EQ(parse(c.args, &o, &error), ParseOutcome::kRun) << c.args[0] << ": " << error;
    EXPECT_EQ(o.mode, c.mode) << c.args[0];
    EXPECT_EQ(o.width, c.width) << c.args[0];
    EXPECT_EQ(o.height, c.height) << c.args[0];
    EXPECT_EQ(o.azimuth, c.azimuth) << c.args[0];
    EXPECT_EQ(o.elevation, c.elevation) << c.args[0];
    EXPECT_EQ(o.wire, c.wire) << c.args[0];
    EXPECT_EQ(o.bounce, c.bounce) << c.args[0];
    EXPECT_EQ(o.delay, c.delay) << c.args[0];
    EXPECT_EQ(o.jobs, c.jobs) << c.args[0];
    EXPECT_EQ(o.files, c.files) << c.args[0];
  }
  ViewOptions o;
  std::string error;
  // Help is the outcome even though an unknown option follows it.
  EXPECT_EQ(parse({"a", "--help", "--bogus"}, &o, &error), ParseOutcome::kHelp);
  EXPECT_EQ(parse({"--version"}, &o, &error), ParseOutcome::kVersion);
}

// Every bad command line is refused by the program itself with status 2,
// one line saying what is wrong and one pointing to --help.
TEST(ViewOptionsTest, BadCommandLinesExitWithStatusTwo) {
  // Numbers are tried just outside their limits: 4097 for a size, 91 for an elevation, 0 and 65536
  // for a delay, 0 and 257 for jobs. 1e999 is a well-formed number too large for a double. --delay
  // and --bounce are refused here because no --gif comes with them.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--wire"},
      {"--bogus", "a.raw"},
      {"-x", "a.raw"},
      {"--wire=yes", "a.raw"},
      {"a.raw", "--size"},
      {"--size", "480", "a.raw"},
      {"--size", "0x10", "a.raw"},
      {"--size", "4097x10", "a.raw"},
      {"--size", "10x-5", "a.raw"},
      {"--size=", "a.raw"},
      {"--view", "35", "a.raw"},
      {"--view", "35,91", "a.raw"},
      {"--view", "nan,0", "a.raw"},
      {"--view", "1e999,0", "a.raw"},
      {"--view", "35,25x", "a.raw"},
      {"--gif", "m.gif", "--delay", "0", "a.raw"},
      {"--gif", "m.gif", "--delay", "65536", "a.raw"},
      {"--delay", "5", "a.raw"},
      {"--bounce", "a.raw"},
      {"--gif", "m.gif", "--sheet", "s.png", "a.raw"},
      {"--gif", "m.gif", "-o", "dir", "a.raw"},
      {"-j", "0", "a.raw"},
      {"--jobs", "257", "a.raw"},
      {"a.raw", "b/a.raw", "-o", "out"},  // both would become out/a.png
  };
  TempFolder dir;
  for (const auto& args : cases) {
    const RunResult r = run_view(args, dir);
    // The label is the first two arguments at most, as the rows include an empty one and one with
    // a single argument.
    std::string line = args.empty() ? "(none)" : args[0] + " " + (args.size() > 1 ? args[1] : "");
    EXPECT_EQ(r.status, 2) << line;
    // rfind() with position 0 can match only at the start, so this asks whether the text begins
    // with the prefix.
    EXPECT_EQ(r.err.rfind("tweenoid-view: ", 0), 0u) << line;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << line << ": " << r.err;
    const std::string hint = "Try 'tweenoid-view --help' for more information.\n";
    // The min() keeps the start from wrapping below zero when the error text is shorter than the
    // hint; the whole text is then compared and the check fails normally.
    EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), hint.size())), hint) << line;
  }
  // One folder serves all the runs, so a file left by any of them shows up here.
  EXPECT_EQ(dir.names(), std::vector<std::string>{});
}

TEST(ViewOptionsTest, HelpAndVersionGoToStandardOutput) {
  TempFolder dir;
  for (const char* arg : {"--help", "-h"}) {
    const RunResult r = run_view({arg, "--bogus"}, dir);
    EXPECT_EQ(r.status, 0) << arg;
    EXPECT_EQ(r.out, view_help_text()) << arg;
    EXPECT_EQ(r.err, "") << arg;
  }
  const RunResult r = run_view({"--version"}, dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "tweenoid-view 0.2\n");
  EXPECT_EQ(r.err, "");
}

TEST(ViewOptionsTest, PicturePaths) {
  // The folder given second replaces the input's own, with or without a slash at its end. A .raw
  // ending in either case gives way to .png, but just once, so x.raw.raw becomes x.raw.png.
  // Another ending stays and gets .png added, as does a name that is nothing but .raw.
  const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
      {{"cube000.raw", ""}, "cube000.png"},
      {{"frames/CUBE000.RAW", ""}, "frames/CUBE000.png"},
      {{"frames/cube.tri", ""}, "frames/cube.tri.png"},
      {{".raw", ""}, ".raw.png"},
      {{"frames/a.raw", "out"}, "out/a.png"},
      {{"a.raw", "out/"}, "out/a.png"},
      {{"x.raw.raw", ""}, "x.raw.png"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(picture_path(in.first, in.second), want) << in.first;
}

}  // namespace
}  // namespace tweenoid
