/*
 * Checks how the arguments of tweenoid-view are read, at two levels. Accepted command lines go
 * straight to the parser in this process, and the options it fills in are compared as text with
 * the defaults plus the expected changes. Refused ones, and the help and version requests, go
 * through the built program, so that exit status and both output streams are checked too. The
 * naming of picture files is tested by direct calls. Most checks are rows of a table, so a new
 * case is usually a new row.
 */
#include "view/view_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>

#include "view_test_support.h"

namespace tweenoid {
namespace {

// The outcome of a command line; nullopt, with the message in `*error`,
// for a wrong one.
std::optional<ParseOutcome> parse(const std::vector<std::string>& args, ViewOptions* o,
                                  std::string* error) {
  ParseOutcome outcome;
  // The outcome is handed on only when the status is ok. The message is copied either way, so
  // `*error` never keeps text from an earlier call.
  const Status parsed = parse_view_options(args, o, &outcome);
  *error = parsed.message();
  if (!parsed.ok()) return std::nullopt;
  return outcome;
}

// Every field, to compare whole parses in one line.
std::string describe(const ViewOptions& o) {
  // A field left out here could differ without any test noticing, so a new option has to be added
  // to this text as well. The fractional values used below, -90.5 and 12.5, print in full at the
  // stream's default precision.
  std::ostringstream s;
  s << static_cast<int>(o.mode) << " out=" << o.output << " dir=" << o.output_dir << " " << o.width
    << "x" << o.height << " view=" << o.azimuth << "," << o.elevation << " wire=" << o.wire
    << " delay=" << o.delay << " bounce=" << o.bounce << " fps=" << o.fps
    << " up=" << (o.up == UpAxis::kZ ? "z" : "y") << " jobs=" << o.jobs << " files=";
  // The mark after each name keeps the list's divisions visible: "a", "b" gives "a;b;", while a
  // single "ab" gives "ab;".
  for (const std::string& f : o.files) s << f << ";";
  return s.str();
}

TEST(ViewOptionsTest, GoodCommandLines) {
  struct Case {
    std::vector<std::string> args;
    std::function<void(ViewOptions*)> expect;  // applied to the defaults
  };
  const Case cases[] = {
      {{"a.raw"}, [](ViewOptions* o) { o->files = {"a.raw"}; }},
      {{"--size", "640x360", "--view=-90.5,90", "--wire", "a", "b"},
       [](ViewOptions* o) {
         o->width = 640, o->height = 360, o->azimuth = -90.5, o->elevation = 90, o->wire = true;
         o->files = {"a", "b"};
       }},
      {{"--gif", "m.gif", "--bounce", "--delay=10", "-j", "3", "f0", "f1"},
       [](ViewOptions* o) {
         o->mode = OutputMode::kGif, o->output = "m.gif", o->bounce = true, o->delay = 10;
         o->jobs = 3, o->files = {"f0", "f1"};
       }},
      // A contact sheet's tiles are small unless --size says otherwise.
      {{"--sheet", "s.png", "f"},
       [](ViewOptions* o) {
         o->mode = OutputMode::kSheet, o->output = "s.png", o->width = o->height = 160;
         o->files = {"f"};
       }},
      {{"--sheet=s.png", "--size", "1X4096", "f"},
       [](ViewOptions* o) {
         o->mode = OutputMode::kSheet, o->output = "s.png", o->width = 1, o->height = 4096;
         o->files = {"f"};
       }},
      {{"-o", "out", "--jobs=256", "--up", "Z", "f"},
       [](ViewOptions* o) {
         o->output_dir = "out", o->jobs = 256, o->up = UpAxis::kZ, o->files = {"f"};
       }},
      // After "--", and alone, a dash is a file name.
      {{"--", "--wire", "-"},
       [](ViewOptions* o) {
         o->files = {"--wire", "-"};
       }},
  };
  for (const Case& c : cases) {
    // A fresh pair for each row, so that no option carries over from the row before.
    ViewOptions got, want;
    std::string error;
    // A refused line gives nullopt, which equals no outcome, so it fails here with the parser's
    // message. The label reads `args[0]`, so each row needs at least one argument.
    ASSERT_EQ(parse(c.args, &got, &error), ParseOutcome::kRun) << c.args[0] << ": " << error;
    // Only the named fields change, so the comparison also proves that the parser left the others
    // at their defaults.
    c.expect(&want);
    EXPECT_EQ(describe(got), describe(want));
  }
  // These options are accepted only when the program has the page, so the case is skipped without
  // it.
  if (has_html_page()) {
    ViewOptions got, want;
    std::string error;
    ASSERT_EQ(parse({"--html", "p.html", "--fps=12.5", "--bounce", "--wire", "f"}, &got, &error),
              ParseOutcome::kRun)
        << error;
    want.mode = OutputMode::kHtml, want.output = "p.html", want.fps = 12.5, want.bounce = true,
    want.wire = true;
    want.files = {"f"};
    EXPECT_EQ(describe(got), describe(want));
  }
  ViewOptions o;
  std::string error;
  // Help wins although a file comes before it and an unknown option after it. The version request
  // likewise needs no input file.
  EXPECT_EQ(parse({"a", "--help", "--bogus"}, &o, &error), ParseOutcome::kHelp);
  EXPECT_EQ(parse({"--version"}, &o, &error), ParseOutcome::kVersion);
}

// Every bad command line is refused by the program itself with status 2,
// one line saying what is wrong and one pointing to --help.
TEST(ViewOptionsTest, BadCommandLinesExitWithStatusTwo) {
  // Several rows sit just past a limit whose last good value is accepted above: width 4097 against
  // a side of 4096, elevation 91 against 90, 257 jobs against 256.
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
      {"--up", "x", "a.raw"},
      {"--up=", "a.raw"},
      {"--gif", "m.gif", "--delay", "0", "a.raw"},
      {"--gif", "m.gif", "--delay", "65536", "a.raw"},
      {"--delay", "5", "a.raw"},
      {"--bounce", "a.raw"},
      {"--gif", "m.gif", "--sheet", "s.png", "a.raw"},
      {"--gif", "m.gif", "-o", "dir", "a.raw"},
      // The page's options (without the page, --html itself is unknown).
      {"--html", "p.html", "--gif", "m.gif", "a.raw"},
      {"--html", "p.html", "-o", "dir", "a.raw"},
      {"--html", "p.html", "--size", "10x10", "a.raw"},
      {"--html", "p.html", "--fps", "0", "a.raw"},
      {"--html", "p.html", "--delay", "5", "a.raw"},
      {"--gif", "m.gif", "--fps", "10", "a.raw"},
      {"-j", "0", "a.raw"},
      {"--jobs", "257", "a.raw"},
      {"a.raw", "b/a.raw", "-o", "out"},  // both would become out/a.png
      {"--sheet", "s.png", "--size", "4096x4096", "1", "2", "3", "4", "5", "6", "7", "8", "9",
       "10"},  // 4 × 4100 wide
  };
  // Run where the relative names point, so that an output begun by mistake
  // would show.
  TempDir dir;
  // The folder stays empty, so none of the inputs named in the table exists. A missing input ends
  // with status 1, so status 2 shows that the command line itself was refused.
  InDirectory in_dir(dir.path());
  for (const auto& args : cases) {
    const ProgramRun r = run_view(args);
    // Labels a failure with the first two arguments at most, such as "--size 480"; the row without
    // arguments needs its own label.
    std::string line = args.empty() ? "(none)" : args[0] + " " + (args.size() > 1 ? args[1] : "");
    EXPECT_EQ(r.exit_code, 2) << line;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(r.err.rfind("tweenoid-view: ", 0), 0u) << line;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << line << ": " << r.err;
    const std::string hint = "Try 'tweenoid-view --help' for more information.\n";
    // Compares the tail of the message with the hint. Taking the smaller length keeps the start
    // position from wrapping below zero when the message is shorter than the hint: the whole
    // message is then compared, and the check fails instead of throwing.
    EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), hint.size())), hint) << line;
  }
  EXPECT_EQ(dir.names(), std::vector<std::string>{});
}

TEST(ViewOptionsTest, HelpAndVersionGoToStandardOutput) {
  for (const char* arg : {"--help", "-h"}) {
    // The unknown option after the request must not turn it into an error.
    const ProgramRun r = run_view({arg, "--bogus"});
    EXPECT_EQ(r.exit_code, 0) << arg;
    EXPECT_EQ(r.out, view_help_text()) << arg;
    EXPECT_EQ(r.err, "") << arg;
  }
  const ProgramRun r = run_view({"--version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "tweenoid-view 0.2\n");
  EXPECT_EQ(r.err, "");
}

TEST(ViewOptionsTest, PicturePaths) {
  const std::pair<std::pair<const char*, const char*>, const char*> cases[] = {
      {{"cube000.raw", ""}, "cube000.png"},
      {{"frames/CUBE000.RAW", ""}, "frames/CUBE000.png"},
      {{"frames/cube.tri", ""}, "frames/cube.tri.png"},
      {{".raw", ""}, ".raw.png"},
      {{"frames/a.raw", "out"}, "out/a.png"},
      {{"a.raw", "out/"}, "out/a.png"},
      {{"x.raw.raw", ""}, "x.raw.png"},
  };
  // One final ".raw", in either case, gives way to ".png", so "x.raw.raw" becomes "x.raw.png".
  // Other endings stay, and so does a name that is nothing but ".raw". A given folder replaces the
  // input's own, with a single slash whether or not it ends in one.
  for (const auto& [in, want] : cases)
    EXPECT_EQ(picture_path(in.first, in.second), want) << in.first;
}

}  // namespace
}  // namespace tweenoid
