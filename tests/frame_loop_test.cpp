#include "frame_loop_test_helper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/console_rows.h"
#include "morph_state_test_helper.h"
#include "support/object_text.h"
#include "platform/console_test_helper.h"
#include "platform/os_test_helper.h"
#include "support/temp_dir.h"
#include "text/frame_names.h"

namespace tweenoid {
namespace {

// processor() in this process: the console's model only, standard error
// into a file, the working directory a fresh one.
class FrameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TERM", "dumb", 1);
    console_open();
    reset_morph_state();
  }
  void TearDown() override { reset_morph_state(); }

  int run(const char* obj1, const char* obj2, const char* output, int frames,
          FrameLoopOptions options = {}) {
    return run_in(dir_, obj1, obj2, output, frames, options);
  }
  int run_in(const TempDir& dir, const char* obj1, const char* obj2, const char* output, int frames,
             FrameLoopOptions options) {
    std::strcpy(morph.obj_1, obj1);
    std::strcpy(morph.obj_2, obj2);
    std::strcpy(morph.output, output);
    morph.num_frames = static_cast<int16_t>(frames);
    InDirectory here(dir.path());
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, STDERR_FILENO);
    close(err);
    const int result = processor(options);
    dup2(saved, STDERR_FILENO);
    close(saved);
    errors_ = dir.read("stderr.txt");
    std::remove(dir.file("stderr.txt").c_str());
    return result;
  }

  int files() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      n += e.path().extension() == ".raw";
    return n;
  }

  TempDir dir_;
  std::string errors_;
};

TEST_F(FrameLoopTest, WritesFramesZeroToNAndTheSummary) {
  dir_.write("a.raw", object_text(2, 0));
  dir_.write("b.raw", object_text(2, 100));
  ASSERT_EQ(run("a.raw", "b.raw", "morph", 4), 0);
  EXPECT_EQ(errors_, "");
  EXPECT_EQ(files(), 2 + 5);
  const std::string f0 = dir_.read("morph000.raw"), f2 = dir_.read("morph002.raw"),
                    f4 = dir_.read("morph004.raw");
  EXPECT_EQ(f0.substr(0, 25), " 0.0000  1.0000  2.0000\r\n");
  EXPECT_EQ(f2.substr(0, 28), "50.0000 51.0000 52.0000\r\n53.");
  EXPECT_EQ(f4.substr(0, 28), "100.0000 101.0000 102.0000\r\n");
  EXPECT_EQ(f0.size(), 2u * 80u - 2u * 3u);  // two triangles, the first's fields narrower
  EXPECT_EQ(console_row(9), "\xFE Current frame 004 of 004");
  EXPECT_EQ(console_row(10), "\xFE Completing triangle 00001 of 00002");
  EXPECT_EQ(console_row(11), "\xFE Operation complete");
  EXPECT_EQ(console_row(12), "\xFE 000008 triangles processed");  // passes of the last frame × N
  EXPECT_EQ(console_cursor_y(), 13);
  EXPECT_EQ(console_cursor_x(), 1);
  EXPECT_EQ(morph.cur_frame, 5);
  EXPECT_EQ(morph.num_triang, 0);
}

TEST_F(FrameLoopTest, FrameCountsAtTheEdges) {
  dir_.write("a.raw", object_text(1));
  EXPECT_EQ(run("a.raw", "a.raw", "neg", -3), 0);  // no frame, no status line
  EXPECT_EQ(files(), 1);
  EXPECT_EQ(console_row(9), "");
  EXPECT_EQ(console_row(12), "\xFE 000000 triangles processed");
  EXPECT_EQ(morph.cur_frame, 0);
  EXPECT_EQ(run("a.raw", "a.raw", "zero", 0), 0);  // frame 0 alone, no division by zero
  EXPECT_TRUE(dir_.exists("zero000.raw"));
  EXPECT_EQ(files(), 2);
  EXPECT_EQ(console_row(12), "\xFE 000000 triangles processed");
}

TEST_F(FrameLoopTest, UnequalAndEmptyObjects) {
  dir_.write("two.raw", object_text(2));
  dir_.write("five.raw", object_text(5, 100));
  dir_.write("empty.raw", "");
  ASSERT_EQ(run("two.raw", "five.raw", "un", 2), 0);
  const std::string mid = dir_.read("un001.raw");
  ASSERT_EQ(std::count(mid.begin(), mid.end(), '\n'), 5 * 4);
  // Pass 5 morphs the origin halfway to the target's fifth triangle.
  EXPECT_NE(mid.find("68.0000 68.5000 69.0000"), std::string::npos) << mid;
  EXPECT_EQ(console_row(12), "\xFE 000010 triangles processed");
  reset_morph_state();                                   // as at program start: nothing read yet
  ASSERT_EQ(run("empty.raw", "empty.raw", "ee", 1), 0);  // one pass per frame
  EXPECT_EQ(
      dir_.read("ee001.raw"),
      " 0.0000  0.0000  0.0000\r\n 0.0000  0.0000  0.0000\r\n 0.0000  0.0000  0.0000\r\n\r\n");
}

TEST_F(FrameLoopTest, CountersPassTheSixteenBitRange) {
  dir_.write("big.raw", object_text(40000));
  ASSERT_EQ(run("big.raw", "big.raw", "big", 2), 0);
  EXPECT_EQ(console_row(10), "\xFE Completing triangle 39999 of 40000");
  EXPECT_EQ(console_row(12), "\xFE 080000 triangles processed");
}

TEST_F(FrameLoopTest, FailuresStopTheRunAndLeaveOnlyCompleteFrames) {
  dir_.write("a.raw", object_text(3));
  dir_.write("bad.raw", object_text(2) + "1 2 3,5\n");
  std::filesystem::create_directory(dir_.path() / "out002.raw");  // frame 2 can't be created
  struct Case {
    const char *obj1, *obj2, *output;
    int frames;
    std::string message;
    int files_after;  // .raw files (objects and frames) left in the directory
  } cases[] = {
      {"missing.raw", "a.raw", "m", 3, "Σ Cannot open object 1 input file\n", 3},
      {"a.raw", "missing.raw", "m", 3, "Σ Cannot open object 2 input file\n", 3},
      {"a.raw", "a.raw", "out", 4, "Σ Cannot create output object file\n", 3 + 2},
      {"a.raw", "bad.raw", "b", 4, "Σ Object 2 input file bad.raw:9: not a number: \",5\"\n",
       3 + 2},
      {".", "a.raw", "d", 1, "Σ Cannot read object 1 input file\n", 3 + 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.obj1, c.obj2, c.output, c.frames), 1) << c.message;
    EXPECT_EQ(errors_, c.message);
    EXPECT_EQ(files(), c.files_after) << c.message;
  }
  EXPECT_TRUE(dir_.exists("out001.raw"));  // the frames before the failure are complete
  EXPECT_EQ(dir_.read("out001.raw").size(), 3u * 77u);
  EXPECT_FALSE(dir_.exists("b000.raw"));  // a frame that stopped part way is gone
}

TEST_F(FrameLoopTest, RefusesFrameNamesThatAreObjectFiles) {
  dir_.write("m002.raw", object_text(1));
  dir_.write("other.raw", object_text(1));
  std::filesystem::create_symlink("m002.raw", dir_.path() / "link.raw");
  EXPECT_EQ(run("other.raw", "link.raw", "m", 3), 1);
  EXPECT_EQ(errors_, "Σ Frame file m002.raw would overwrite object 2 input file link.raw\n");
  EXPECT_FALSE(dir_.exists("m000.raw"));  // nothing written
  EXPECT_EQ(dir_.read("m002.raw"), object_text(1));
}

// What a run leaves behind: its result, its message, the status rows and
// every file it made (hidden ones too), byte for byte.
struct Outcome {
  int result = -1;
  std::string errors;
  std::vector<std::string> rows;
  std::map<std::string, std::string> files;
  bool operator==(const Outcome& o) const {
    return result == o.result && errors == o.errors && rows == o.rows && files == o.files;
  }
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << "result " << o.result << ", errors \"" << o.errors << "\", rows";
  for (const std::string& r : o.rows) os << " [" << r << "]";
  os << ", files";
  for (const auto& [name, bytes] : o.files) os << " " << name << " (" << bytes.size() << " bytes)";
  return os;
}

// One run of the frame loop on files a test sets up, in a directory of its
// own, with the output limited to `file_limit` bytes a file when given.
struct Scenario {
  const char* name;
  std::function<void(const TempDir&)> setup;
  const char *obj1, *obj2, *output;
  int frames;
  rlim_t file_limit = RLIM_INFINITY;
};

class FrameLoopRunTest : public FrameLoopTest {
 protected:
  Outcome outcome(const Scenario& sc, FrameLoopOptions options) {
    TempDir dir;
    sc.setup(dir);
    const std::vector<std::string> before = dir.names();
    reset_morph_state();
    console_open();  // a screen of its own
    rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    if (sc.file_limit != RLIM_INFINITY) {
      const rlimit lim{sc.file_limit, old.rlim_max};
      setrlimit(RLIMIT_FSIZE, &lim);
    }
    Outcome o;
    o.result = run_in(dir, sc.obj1, sc.obj2, sc.output, sc.frames, options);
    setrlimit(RLIMIT_FSIZE, &old);
    o.errors = errors_;
    for (int r = 9; r <= 12; ++r) o.rows.push_back(console_row(r));
    for (const std::string& name : dir.names()) {
      if (std::find(before.begin(), before.end(), name) == before.end())
        o.files[name] = dir.read(name);
    }
    return o;
  }
};

void objects(const TempDir& dir) {
  dir.write("a.raw", object_text(3, 1));
  dir.write("b.raw", object_text(3, -40));
  dir.write("two.raw", object_text(2, 7));
  dir.write("five.raw", object_text(5, 300));
  dir.write("bad.raw", object_text(2) + "1 2 3,5\n");
  // Fields wider than seven characters, whose text lengths depend on the
  // frame; numbers glued to numbers in one run longer than a small block
  // can carry; CR LF and a Ctrl-Z; a trailing incomplete triangle; a pair
  // whose difference overflows; bad content before bad.raw's; nothing.
  dir.write("wide.raw",
            "100.5 -10.25 12345.5 0.5 -99.99995 9.99995\n-0 1e5 -1e-5\n" + object_text(2, 990));
  dir.write("glued.raw",
            "1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16-17-18-19-20-21 22 23 24 25 26 27\n");
  dir.write("crlf.raw",
            "1 2 3\r\n4 5 6\r\n7 8 9\r\n\r\n10 11 1\r2 13\r\n14 15 16 17 18\r\n\x1A 19 x");
  dir.write("partial.raw", object_text(1, 5) + "1.5 2.5 3.5 4.5\n");
  dir.write("huge.raw", object_text(1) + "1 2 3 4 5 6 7 8 3e38\n");
  dir.write("hugeneg.raw", object_text(1) + "1 2 3\n4 5 6\n7 8 -3e38\n");
  dir.write("badearly.raw", object_text(1) + "1 2 x3\n");
  dir.write("empty.raw", "");
}

const Scenario kScenarios[] = {
    {"normal", objects, "a.raw", "b.raw", "m", 10},
    {"unequal objects", objects, "two.raw", "five.raw", "u", 7},
    {"N = 0", objects, "a.raw", "b.raw", "z", 0},
    {"N = 1", objects, "a.raw", "b.raw", "o", 1},
    {"N not a multiple of the batch", objects, "five.raw", "a.raw", "n", 8},
    {"no frame file at frame 1",
     [](const TempDir& d) { objects(d), std::filesystem::create_directory(d.path() / "c001.raw"); },
     "a.raw", "b.raw", "c", 9},
    {"no frame file at frame 5",
     [](const TempDir& d) { objects(d), std::filesystem::create_directory(d.path() / "c005.raw"); },
     "a.raw", "b.raw", "c", 9},
    {"no frame file at frame 9",
     [](const TempDir& d) { objects(d), std::filesystem::create_directory(d.path() / "c009.raw"); },
     "a.raw", "b.raw", "c", 9},
    {"bad content", objects, "a.raw", "bad.raw", "b", 6},
    {"a full disk", objects, "five.raw", "a.raw", "f", 6, 300},
    {"wide values", objects, "wide.raw", "five.raw", "w", 5},
    {"numbers glued in a long run", objects, "glued.raw", "five.raw", "g", 4},
    {"CR LF and Ctrl-Z", objects, "crlf.raw", "two.raw", "r", 3},
    {"a trailing incomplete triangle", objects, "partial.raw", "a.raw", "p", 3},
    {"a pair that overflows", objects, "huge.raw", "hugeneg.raw", "h", 3},
    {"the earlier of two bad numbers", objects, "bad.raw", "badearly.raw", "e", 3},
    {"an empty object", objects, "empty.raw", "five.raw", "y", 2},
    {"two empty objects", objects, "empty.raw", "empty.raw", "z", 2},
};

TEST_F(FrameLoopRunTest, AnyWorkersAndBatchesGiveTheOneWorkerRun) {
  // Workers, frames a pass, triangle pairs a chunk, bytes of text a block:
  // the small chunks and blocks split these objects as real ones are split.
  const FrameLoopOptions kShares[] = {{1, 16},        {1, 3},        {3, 2},        {4, 1},
                                      {16, 16},       {1, 2, 1, 16}, {3, 5, 2, 16}, {4, 128, 1, 24},
                                      {16, 3, 3, 16}, {2, 1, 4, 32}};
  for (const Scenario& sc : kScenarios) {
    const Outcome one = outcome(sc, {1, 1});
    for (const FrameLoopOptions& share : kShares) {
      EXPECT_EQ(outcome(sc, share), one)
          << sc.name << " with " << share.workers << " workers, batches of " << share.batch
          << ", chunks of " << share.chunk << ", blocks of " << share.block;
    }
  }
  // The cases cover what they say.
  EXPECT_EQ(outcome(kScenarios[6], {1, 1}).files.size(), 5u);
  EXPECT_NE(outcome(kScenarios[9], {1, 1}).errors.find("Cannot write"), std::string::npos);
}

// A failed run: one message, and the frames 0 to j - 1, each as the clean
// run wrote it; nothing else but, when `hidden_allowed`, hidden names.
void expect_failed_with_a_prefix(const Outcome& o, const Outcome& clean, const char* output,
                                 bool hidden_allowed, const std::string& what) {
  EXPECT_EQ(o.result, 1) << what;
  EXPECT_EQ(o.errors.rfind("Σ ", 0), 0u) << what << ": " << o.errors;
  EXPECT_EQ(std::count(o.errors.begin(), o.errors.end(), '\n'), 1) << what << ": " << o.errors;
  size_t j = 0;
  for (const auto& [name, bytes] : o.files) {
    if (hidden_allowed && name[0] == '.') continue;
    char want[kFrameNameMax + 1];
    build_frame_name(output, static_cast<int>(j), want);
    EXPECT_EQ(name, want) << what;
    EXPECT_EQ(bytes, clean.files.count(want) ? clean.files.at(want) : "") << what << ": " << name;
    ++j;
  }
}

// Every failure the system can give, at every call of a small run: the
// run says so or does not notice (a short transfer, EINTR), and leaves
// only complete frames, a prefix of the clean run's, and nothing else.
TEST_F(FrameLoopRunTest, FailuresAtAnyCallLeaveACleanPrefix) {
  using os::Call;
  const Scenario sc = {"faults", objects, "a.raw", "five.raw", "q", 4};
  for (const FrameLoopOptions share :
       {FrameLoopOptions{1, 2}, FrameLoopOptions{3, 1}, FrameLoopOptions{3, 2, 1, 16}}) {
    os::clear_faults();
    const Outcome clean = outcome(sc, share);
    ASSERT_EQ(clean.result, 0) << clean;
    ASSERT_EQ(clean.files.size(), 5u) << clean;
    long made[os::kCallKinds];
    for (int c = 0; c < os::kCallKinds; ++c) made[c] = os::calls_made(static_cast<Call>(c));
    const Call kCalls[] = {Call::kOpen,   Call::kRead,  Call::kWrite, Call::kClose,
                           Call::kRename, Call::kFstat, Call::kStat};
    // The code tells errors apart only by these: no such file (ENOENT),
    // a name taken (EEXIST), an interruption; the rest stand for any error.
    const int kErrors[] = {EIO, ENOENT, EEXIST, EINTR, os::kShortTransfer};
    for (const Call call : kCalls) {
      for (const int error : kErrors) {
        for (long k = 1; k <= made[static_cast<int>(call)] + 1; ++k) {
          os::clear_faults();
          os::plan_fault(call, k, error);
          const Outcome o = outcome(sc, share);
          os::clear_faults();
          const std::string what = "call " + std::to_string(static_cast<int>(call)) + " number " +
                                   std::to_string(k) + " fails with " + std::to_string(error) +
                                   ", " + std::to_string(share.workers) + " workers";
          if (error == EINTR || error == os::kShortTransfer || o.result == 0) {
            EXPECT_EQ(o, clean) << what;
            continue;
          }
          expect_failed_with_a_prefix(o, clean, sc.output, false, what);
        }
      }
    }
    // A write that fails, and then the removal of the unfinished frame too:
    // what stays is a hidden temporary, never a frame.
    for (long k = 1; k <= made[static_cast<int>(Call::kWrite)]; ++k) {
      os::clear_faults();
      os::plan_fault(Call::kWrite, k, ENOSPC);
      os::plan_fault(Call::kUnlink, 1, EIO);
      const Outcome o = outcome(sc, share);
      os::clear_faults();
      expect_failed_with_a_prefix(o, clean, sc.output, true,
                                  "write " + std::to_string(k) + " and unlink fail");
    }
  }
}

}  // namespace
}  // namespace tweenoid
