// tweenoid-view refuses, before writing anything, a run that would write
// over one of its inputs or over a file of another kind, however the
// paths are spelt.
#include "view/view_overwrites.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "view_test_support.h"

namespace tweenoid {
namespace {

const std::vector<Triangle> kOne = {{{-1, -1, 0, 1, -1, 0, 0, 1, 0}}};

// Every name of the folder with the bytes of its file (of a folder, of
// the names in it).
std::map<std::string, std::string> contents(const TempDir& dir) {
  std::map<std::string, std::string> out;
  for (const std::string& name : dir.names()) {
    std::string& what = out[name];
    if (std::filesystem::is_directory(dir.file(name))) {
      for (const auto& e : std::filesystem::directory_iterator(dir.file(name)))
        what += e.path().filename().string() + "\n";
    } else {
      what = dir.read(name);
    }
  }
  return out;
}

TEST(ViewOverwritesTest, RunsThatWouldWriteOverAnInputAreRefused) {
  TempDir dir;
  InDirectory here(dir.path());
  for (const char* name : {"morph000.raw", "morph001.raw", "morph002.raw", "foo.png", "x", "x.raw"})
    write_triangle_file(dir, name, kOne);
  ASSERT_EQ(mkdir("sub", 0777), 0);
  ASSERT_EQ(symlink("morph001.raw", "link.gif"), 0);
  const struct {
    std::vector<std::string> args;
    std::string message;  // after "tweenoid-view: "
  } cases[] = {
      // The output name forgotten: the first frame would become the GIF.
      {{"--gif", "morph000.raw", "morph001.raw", "morph002.raw"},
       "'morph000.raw' exists and is not a GIF animation: to replace it, remove it first"},
      {{"--sheet", "morph000.raw", "morph000.raw", "morph001.raw"},
       "'morph000.raw' would be written over the input 'morph000.raw'"},
      {{"--gif", "./sub/../morph001.raw", "morph000.raw", "morph001.raw"},
       "'./sub/../morph001.raw' would be written over the input 'morph001.raw'"},
      {{"--gif", "link.gif", "morph001.raw"},
       "'link.gif' would be written over the input 'morph001.raw'"},
      {{"--gif", dir.file("sub/../morph002.raw"), "morph002.raw"},
       "'" + dir.file("sub/../morph002.raw") + "' would be written over the input 'morph002.raw'"},
      // foo's picture is foo.png, a triangle file given as an input too.
      {{"foo", "foo.png"}, "'foo.png' would be written over the input 'foo.png'"},
      {{"x", "./x.raw"}, "'x' and './x.raw' would both be drawn to './x.png'"},
      {{"-o", "sub", "morph000.raw", "sub/../morph000.raw"},
       "two files would both be drawn to 'sub/morph000.png'"},
  };
  const auto before = contents(dir);
  for (const auto& c : cases) {
    const ProgramRun r = run_view(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.message;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "tweenoid-view: " + c.message + "\n");
    EXPECT_EQ(contents(dir), before) << c.message;
  }
}

TEST(ViewOverwritesTest, AnOutputOfItsOwnKindIsReplaced) {
  TempDir dir;
  const std::string a = write_triangle_file(dir, "a.raw", kOne);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--gif", dir.file("m.gif"), a},
        std::vector<std::string>{"--sheet", dir.file("s.png"), a}, std::vector<std::string>{a}}) {
    for (int run = 0; run < 2; ++run) EXPECT_EQ(run_view(args).exit_code, 0) << args[0] << run;
  }
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.png", "a.raw", "m.gif", "s.png"}));
}

}  // namespace
}  // namespace tweenoid
