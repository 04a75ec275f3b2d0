/*
 * Checks how a path splits into folder, name and stem, how endings compare, and how folder and
 * name join again.
 */
#include "text/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace tweenoid {
namespace {

TEST(FileNamesTest, PartsOfAPath) {
  const struct {
    const char* path;
    // Keeps its trailing slashes, so folder and name joined give back the path: "/abs//" and
    // "v1.2.raw".
    const char* folder;
    const char* name;
    // Loses only the last ending: "v1.2.raw" leaves "v1.2".
    const char* stem;
  } cases[] = {
      {"cube.raw", "", "cube.raw", "cube"},
      {"out/morph012.raw", "out/", "morph012.raw", "morph012"},
      {"/abs//v1.2.raw", "/abs//", "v1.2.raw", "v1.2"},
      {"dir/.raw", "dir/", ".raw", ".raw"},  // a leading dot begins no ending
      {"a.b/name", "a.b/", "name", "name"},  // a dot in a folder is no ending
      {"dir/", "dir/", "", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(folder_of(c.path), c.folder) << c.path;
    EXPECT_EQ(file_name_of(c.path), c.name) << c.path;
    EXPECT_EQ(file_stem(c.path), c.stem) << c.path;
  }
}

TEST(FileNamesTest, EndingsInAnyCase) {
  EXPECT_TRUE(has_ending("CUBE.RAW", ".raw"));
  EXPECT_TRUE(has_ending("m.Glb", ".GLB"));
  EXPECT_TRUE(has_ending(".raw", ".raw"));
  EXPECT_FALSE(has_ending("cube.rawx", ".raw"));
  // The text is shorter than the ending, so a comparison from the back must not run past its
  // start.
  EXPECT_FALSE(has_ending("raw", ".raw"));
  EXPECT_FALSE(has_ending("cube.r\xC3\x81w", ".raw"));  // only ASCII letters have a case here
}

TEST(FileNamesTest, NamesInAFolder) {
  EXPECT_EQ(path_in("out", "a.png"), "out/a.png");
  EXPECT_EQ(path_in("out/", "a.png"), "out/a.png");
  // No slash is added here, since "/a.png" would name the root folder.
  EXPECT_EQ(path_in("", "a.png"), "a.png");
  EXPECT_EQ(path_in("/", "a.png"), "/a.png");
}

}  // namespace
}  // namespace tweenoid
