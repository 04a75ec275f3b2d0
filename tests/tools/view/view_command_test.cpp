// tweenoid-view's command run in this process, as its main() runs it.
#include "view/view_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/command_outcome.h"
#include "view_test_support.h"

namespace tweenoid {
namespace {

// Everything written to `f` so far.
std::string written(std::FILE* f) {
  std::string s(static_cast<size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  s.resize(std::fread(s.data(), 1, s.size(), f));
  return s;
}

// The progress bar goes where the caller says (main() says standard error
// when it is a terminal), through both stages, and the line ends before
// anything else can follow it; without a place it is not drawn at all.
TEST(ViewCommandTest, TheProgressBarIsDrawnWhereItIsAsked) {
  TempDir dir;
  std::vector<std::string> args = {"--gif", dir.file("m.gif"), "--size", "8x8"};
  for (const char* name : {"f0.raw", "f1.raw", "f2.raw"})
    args.push_back(write_triangle_file(dir, name, {{{-1, -1, 0, 1, -1, 0, 0, 1, 0}}}));
  std::FILE* bar = std::tmpfile();
  ASSERT_NE(bar, nullptr);
  const CommandOutcome drawn = run_command(
      [&](std::ostream& out, std::ostream& err) { return run_view_command(args, out, err, bar); });
  EXPECT_EQ(drawn.status, kExitDone) << drawn.err;
  EXPECT_EQ(drawn.out + drawn.err, "");
  const std::string line = written(bar);
  std::fclose(bar);
  EXPECT_NE(line.find("\rreading 3/3 ["), std::string::npos) << line;
  EXPECT_NE(line.find("\rdrawing 3/3 ["), std::string::npos) << line;
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;

  const CommandOutcome quiet = run_command([&](std::ostream& out, std::ostream& err) {
    return run_view_command(args, out, err, nullptr);
  });
  EXPECT_EQ(quiet.status, kExitDone) << quiet.err;
  EXPECT_EQ(quiet.out + quiet.err, "");
  EXPECT_EQ(read_gif(dir.file("m.gif")).frames.size(), 3u);
}

}  // namespace
}  // namespace tweenoid
