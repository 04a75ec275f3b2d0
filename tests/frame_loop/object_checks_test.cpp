#include "frame_loop/object_checks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace tweenoid {
namespace {

// The objects as a run finds them: the first failure, object 1's before
// object 2's; a pipe refused, since every pass reads the objects again.
TEST(ObjectChecksTest, FindsTheObjectsOrSaysWhyNot) {
  TempDir dir;
  dir.write("a.raw", "1 2 3 4 5 6 7 8 9\n");
  ASSERT_EQ(mkfifo(dir.file("fifo.raw").c_str(), 0600), 0);
  InDirectory here(dir.path());
  struct Case {
    std::string obj1, obj2, message;  // message empty: found
  } cases[] = {
      {"a.raw", "a.raw", ""},
      {"missing.raw", "a.raw", "\xE4 Cannot open object 1 input file"},
      {"missing.raw", "missing2.raw", "\xE4 Cannot open object 1 input file"},
      {"a.raw", "missing.raw", "\xE4 Cannot open object 2 input file"},
      {"a.raw", "fifo.raw",
       "\xE4 Object 2 input file fifo.raw is a pipe, which can't be read again from its start "
       "for every frame"},
  };
  for (const Case& c : cases) {
    const std::string names[2] = {c.obj1, c.obj2};
    FileStatus reference[2];
    std::string message;
    EXPECT_EQ(find_objects(names, reference, &message), c.message.empty()) << c.obj1 << c.obj2;
    EXPECT_EQ(message, c.message);
    if (c.message.empty()) {
      EXPECT_EQ(reference[0].kind, FileKind::kRegular);
      EXPECT_TRUE(reference[0].same_file(reference[1]));
    }
  }
}

// No frame name of the run may name an object, however it is reached (a
// link, the object's own name); one that can't be looked at stops the
// run too.
TEST(ObjectChecksTest, FrameNamesMustSpareTheObjects) {
  TempDir dir;
  dir.write("a.raw", "1 2 3\n");
  dir.write("b.raw", "4 5 6\n");
  dir.write("m000.raw", "an old frame\n");
  std::filesystem::create_hard_link(dir.file("a.raw"), dir.file("m001.raw"));
  std::filesystem::create_symlink("b.raw", dir.path() / "n002.raw");
  std::filesystem::create_symlink("loop", dir.path() / "loop");
  InDirectory here(dir.path());
  const std::string names[2] = {"a.raw", "b.raw"};
  FileStatus reference[2];
  std::string message;
  ASSERT_TRUE(find_objects(names, reference, &message));
  struct Case {
    const char* output;
    int last;
    std::string message;  // empty: spared
  } cases[] = {
      {"m", 0, ""},  // an old frame is no object
      {"m", 3, "\xE4 Frame file m001.raw would overwrite object 1 input file a.raw"},
      {"n", 1, ""},
      {"n", 2, "\xE4 Frame file n002.raw would overwrite object 2 input file b.raw"},
      {"a.raw/f", 2, ""},  // no such folder: no such file
      {"loop/f", 0,
       "\xE4 Cannot tell whether frame file loop/f000.raw is an object file: Too many levels of "
       "symbolic links"},
      {"neg", -1, ""},
  };
  for (const Case& c : cases) {
    message.clear();
    EXPECT_EQ(frames_spare_objects(c.output, c.last, names, reference, &message), c.message.empty())
        << c.output;
    EXPECT_EQ(message, c.message);
  }
}

// A regular file has changed when its content's marks have; any other
// file (a device, say) only when it is another file.
TEST(ObjectChecksTest, ChangedObjects) {
  FileStatus file;
  file.kind = FileKind::kRegular;
  file.device = 1;
  file.inode = 2;
  file.size = 100;
  file.mtime_ns = 5;
  file.ctime_ns = 6;
  FileStatus device = file;
  device.kind = FileKind::kOther;
  struct Case {
    const char* what;
    FileStatus reference;
    void (*change)(FileStatus*);
    bool changed;
  } cases[] = {
      {"the same file", file, [](FileStatus*) {}, false},
      {"another size", file, [](FileStatus* s) { s->size = 99; }, true},
      {"another modification time", file, [](FileStatus* s) { s->mtime_ns = 7; }, true},
      {"only the change time", file, [](FileStatus* s) { s->ctime_ns = 7; }, true},
      {"another file", file, [](FileStatus* s) { s->inode = 3; }, true},
      {"a device written", device, [](FileStatus* s) { s->mtime_ns = 7; }, false},
      {"another device", device, [](FileStatus* s) { s->device = 9; }, true},
  };
  for (const Case& c : cases) {
    FileStatus now = c.reference;
    c.change(&now);
    EXPECT_EQ(object_changed(c.reference, now), c.changed) << c.what;
  }
}

}  // namespace
}  // namespace tweenoid
