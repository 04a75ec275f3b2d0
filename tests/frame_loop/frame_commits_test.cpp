#include "frame_loop/frame_commits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "messages.h"

namespace tweenoid {
namespace {

// Frames that live in a list of what was done to them; creating or
// committing the frames named fails.
class FakeStore : public FrameStore {
 public:
  std::set<int> failing_creates, failing_commits;
  std::vector<std::string> calls;

  int create(int frame, int* error) override {
    calls.push_back("create " + std::to_string(frame));
    if (failing_creates.count(frame)) {
      *error = 28;
      return -1;
    }
    return 100 + frame;
  }
  bool commit(int frame, int* error) override {
    calls.push_back("commit " + std::to_string(frame));
    if (failing_commits.count(frame)) {
      *error = 5;
      return false;
    }
    return true;
  }
};

// Frames 0 to `last` as the loop drives them: every temporary made in
// order, in passes of `batch` frames.
void create_all(FrameCommits& commits, FakeStore& store, std::mutex& mu, int last, int batch) {
  for (int first = 0; first <= last; first += batch) {
    while (!commits.creating() && commits.create_wanted(first, std::min(last, first + batch - 1))) {
      const int k = commits.begin_create();
      commits.create(store, k, mu);
    }
  }
}

// Commits whatever can be, as workers do when they look for work.
void commit_what_can_be(FrameCommits& commits, FakeStore& store, std::mutex& mu) {
  int k;
  while (commits.begin_commit(&k)) {
    int other;
    EXPECT_FALSE(commits.begin_commit(&other)) << "one commit at a time";
    commits.commit(store, k, mu);
  }
}

std::vector<std::string> commits_in(const FakeStore& store) {
  std::vector<std::string> out;
  for (const std::string& c : store.calls) {
    if (c.rfind("commit", 0) == 0) out.push_back(c);
  }
  return out;
}

Failure failure_at(int frame, int stage, int64_t pass, int order, std::string message = "") {
  Failure f;
  f.frame = frame;
  f.stage = stage;
  f.pass = pass;
  f.order = order;
  f.message = message.empty() ? "frame " + std::to_string(frame) : message;
  return f;
}

// However the frames' chunks come in, the frames are renamed in frame
// order, each as soon as it and every frame before it is complete.
TEST(FrameCommitsTest, FramesAreRenamedInFrameOrder) {
  std::mutex mu;
  FakeStore store;
  FrameCommits commits(4);
  create_all(commits, store, mu, 4, 2);
  EXPECT_EQ(store.calls,
            (std::vector<std::string>{"create 0", "create 1", "create 2", "create 3", "create 4"}));
  for (int k = 0; k <= 4; ++k) EXPECT_EQ(commits.frame(k).fd, 100 + k);
  for (int k = 0; k <= 4; ++k) commits.pass_known(k, 2, 7);  // two chunks each, 7 passes
  const struct {
    int written;      // a chunk of this frame is written
    int next_commit;  // frames renamed after it
  } steps[] = {{3, 0}, {3, 0}, {1, 0}, {0, 0}, {4, 0}, {0, 1}, {1, 2}, {2, 2}, {2, 4}, {4, 5}};
  for (const auto& step : steps) {
    commits.chunk_written(step.written);
    commit_what_can_be(commits, store, mu);
    EXPECT_EQ(commits.next_commit(), step.next_commit) << "after frame " << step.written;
  }
  EXPECT_EQ(commits_in(store),
            (std::vector<std::string>{"commit 0", "commit 1", "commit 2", "commit 3", "commit 4"}));
  EXPECT_EQ(commits.passes_of(), (std::vector<int32_t>{7, 7, 7, 7, 7}));
  EXPECT_FALSE(commits.failed());
  const FrameCommits::End end = commits.end();
  EXPECT_TRUE(end.show);
  EXPECT_EQ(end.show_frame, 4);
  EXPECT_EQ(end.show_passes, 7);
  EXPECT_EQ(end.cur_frame, 5);
  EXPECT_EQ(end.num_triang, 0);
  EXPECT_EQ(end.tot_triang, 7);
}

// A frame whose chunks are known only once its pass is assembled is
// complete then, not before, even when every chunk is written already.
TEST(FrameCommitsTest, AFrameIsCompleteOnceItsChunksAreKnownAndWritten) {
  std::mutex mu;
  FakeStore store;
  FrameCommits commits(0);
  create_all(commits, store, mu, 0, 1);
  commits.chunk_written(0);
  commits.chunk_written(0);
  commit_what_can_be(commits, store, mu);
  EXPECT_EQ(commits.next_commit(), 0);
  commits.pass_known(0, 2, 300);
  EXPECT_TRUE(commits.frame(0).complete());
  commit_what_can_be(commits, store, mu);
  EXPECT_EQ(commits.next_commit(), 1);
  FrameCommits empty(0);  // a frame of no chunk at all
  empty.pass_known(0, 0, 1);
  EXPECT_TRUE(empty.frame(0).complete());
}

// Reported in any order, the failure kept is the one a run of one worker
// meets first: the lowest frame; its start before its passes; the earlier
// pass; the earlier step within it.
TEST(FrameCommitsTest, TheFailureKeptIsTheOneMetFirst) {
  const Failure failures[] = {
      failure_at(2, kInFramePasses, 5, kReadObject1 + 1),
      failure_at(2, kInFramePasses, 5, kReadObject1),
      failure_at(2, kInFramePasses, kAfterPasses, kWriteFrame),
      failure_at(2, kInFramePasses, 4, kCheckPair),
      failure_at(2, kAtFrameStart, 0, kCreateFrame, "the first"),
      failure_at(3, kAtFrameStart, 0, kOpenObject1),
  };
  std::vector<int> order = {0, 1, 2, 3, 4, 5};
  int orders = 0;
  do {
    FrameCommits commits(5);
    EXPECT_FALSE(commits.failed());
    EXPECT_EQ(commits.limit(), INT_MAX);
    std::vector<Failure> seen;
    for (int i : order) {
      const Failure& f = failures[i];
      const bool first_so_far =
          std::all_of(seen.begin(), seen.end(), [&](const Failure& s) { return f.before(s); });
      EXPECT_EQ(commits.fail(f), first_so_far);
      seen.push_back(f);
      EXPECT_EQ(commits.limit(), commits.failure().frame);
    }
    EXPECT_EQ(commits.failure().message, "the first");
    EXPECT_EQ(commits.limit(), 2);
    ++orders;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(orders, 720);
}

// A commit that fails is a write failure after the frame's passes: no
// frame after it is renamed, however complete.
TEST(FrameCommitsTest, ACommitThatFailsStopsTheFramesAfterIt) {
  std::mutex mu;
  FakeStore store;
  store.failing_commits = {2};
  FrameCommits commits(4);
  create_all(commits, store, mu, 4, 5);
  for (int k = 0; k <= 4; ++k) {
    commits.pass_known(k, 1, 7);
    commits.chunk_written(k);
  }
  commit_what_can_be(commits, store, mu);
  EXPECT_EQ(commits_in(store), (std::vector<std::string>{"commit 0", "commit 1", "commit 2"}));
  ASSERT_TRUE(commits.failed());
  EXPECT_EQ(commits.failure().frame, 2);
  EXPECT_EQ(commits.failure().stage, kInFramePasses);
  EXPECT_EQ(commits.failure().pass, kAfterPasses);
  EXPECT_EQ(commits.failure().message, cannot_write_message());
  EXPECT_EQ(commits.next_commit(), 2);
  const FrameCommits::End end = commits.end();
  EXPECT_TRUE(end.show);
  EXPECT_EQ(end.show_frame, 2);  // frame 2 with all its passes done
  EXPECT_EQ(end.show_passes, 7);
  EXPECT_EQ(end.cur_frame, 2);
  EXPECT_EQ(end.num_triang, 7);
  EXPECT_EQ(end.tot_triang, 7);
}

// Temporaries come in frame order, for frames still wanted; and the first
// frame of a pass whose passes failed is made still: its creation failing
// comes first in a run of one worker.
TEST(FrameCommitsTest, TemporariesInFrameOrderAndTheCreationBeforeThePasses) {
  std::mutex mu;
  FakeStore store;
  store.failing_creates = {2};
  FrameCommits commits(3);
  EXPECT_FALSE(commits.create_wanted(2, 3));  // frames 0 and 1 first
  create_all(commits, store, mu, 1, 2);
  EXPECT_EQ(commits.created_end(), 2);
  EXPECT_FALSE(commits.create_wanted(0, 1));
  for (int k = 0; k <= 1; ++k) {
    commits.pass_known(k, 1, 4);
    commits.chunk_written(k);
  }
  commit_what_can_be(commits, store, mu);
  // The pass of frames 2 and 3 meets bad content in pass 3.
  EXPECT_TRUE(commits.fail(failure_at(2, kInFramePasses, 3, kReadObject1)));
  EXPECT_TRUE(commits.failed_in_passes_of(2));
  EXPECT_TRUE(commits.create_wanted(2, 3));
  const int k = commits.begin_create();
  EXPECT_EQ(k, 2);
  EXPECT_TRUE(commits.creating());
  EXPECT_TRUE(commits.create(store, k, mu));  // its creation fails: that comes first
  EXPECT_FALSE(commits.creating());
  EXPECT_EQ(commits.failure().stage, kAtFrameStart);
  EXPECT_EQ(commits.failure().message, cannot_create_message());
  EXPECT_FALSE(commits.create_wanted(2, 3));  // frame 3 is no more wanted
  const FrameCommits::End end = commits.end();
  EXPECT_TRUE(end.show);
  EXPECT_EQ(end.show_frame, 1);  // a failure at frame 2's start shows frame 1 done
  EXPECT_EQ(end.show_passes, 4);
  EXPECT_EQ(end.cur_frame, 2);
  EXPECT_EQ(end.num_triang, 0);
  EXPECT_EQ(end.tot_triang, 4);

  // Made, its passes' failure stands.
  FakeStore fine;
  FrameCommits other(3);
  create_all(other, fine, mu, 1, 2);
  other.fail(failure_at(2, kInFramePasses, 3, kReadObject1));
  ASSERT_TRUE(other.create_wanted(2, 3));
  EXPECT_FALSE(other.create(fine, other.begin_create(), mu));
  EXPECT_FALSE(other.create_wanted(2, 3));
  EXPECT_EQ(other.failure().pass, 3);
}

// However fast the passes go, no more temporaries are made than the
// descriptors they hold are budgeted for: the next waits for a rename.
TEST(FrameCommitsTest, TemporariesStayWithinTheirBudget) {
  std::mutex mu;
  FakeStore store;
  FrameCommits commits(9, 3);
  create_all(commits, store, mu, 9, 10);
  EXPECT_EQ(commits.created_end(), 3);
  EXPECT_FALSE(commits.create_wanted(0, 9));
  commits.pass_known(0, 1, 1);
  commits.chunk_written(0);
  commit_what_can_be(commits, store, mu);
  EXPECT_TRUE(commits.create_wanted(0, 9));
  create_all(commits, store, mu, 9, 10);
  EXPECT_EQ(commits.created_end(), 4);
}

// The end of a run that failed at the start of its first frame shows
// nothing; one that failed in a pass shows the passes done before it.
TEST(FrameCommitsTest, TheEndOfAFailedRun) {
  FrameCommits at_start(2);
  at_start.fail(failure_at(0, kAtFrameStart, 0, kOpenObject1));
  FrameCommits::End end = at_start.end();
  EXPECT_FALSE(end.show);
  EXPECT_EQ(end.cur_frame, 0);
  EXPECT_EQ(end.num_triang, 0);
  EXPECT_EQ(end.tot_triang, 0);

  std::mutex mu;
  FakeStore store;
  FrameCommits in_pass(2);
  create_all(in_pass, store, mu, 2, 1);
  in_pass.pass_known(0, 1, 12);
  in_pass.chunk_written(0);
  commit_what_can_be(in_pass, store, mu);
  in_pass.fail(failure_at(1, kInFramePasses, 9, kReadObject1));
  end = in_pass.end();
  EXPECT_TRUE(end.show);
  EXPECT_EQ(end.show_frame, 1);
  EXPECT_EQ(end.show_passes, 9);
  EXPECT_EQ(end.cur_frame, 1);
  EXPECT_EQ(end.num_triang, 9);
  EXPECT_EQ(end.tot_triang, 12);
}

// The rows follow the lowest frame not yet renamed, by the chunks written
// of it; a run that stops short never claims to be complete.
TEST(FrameCommitsTest, TheFrameInHandAndARunThatStopsShort) {
  std::mutex mu;
  FakeStore store;
  FrameCommits commits(1);
  create_all(commits, store, mu, 1, 2);
  int frame;
  int32_t passes;
  commits.chunk_written(0);
  commits.chunk_written(0);
  commits.lowest_in_hand(100, &frame, &passes);
  EXPECT_EQ(frame, 0);
  EXPECT_EQ(passes, 200);
  commits.pass_known(0, 3, 250);
  commits.pass_known(1, 3, 250);
  commits.chunk_written(0);
  commits.lowest_in_hand(100, &frame, &passes);
  EXPECT_EQ(passes, 250);  // no more than the frame has
  commit_what_can_be(commits, store, mu);
  commits.lowest_in_hand(100, &frame, &passes);
  EXPECT_EQ(frame, 1);
  EXPECT_EQ(passes, 0);

  commits.check_all_committed();  // frame 1 is not renamed
  ASSERT_TRUE(commits.failed());
  EXPECT_EQ(commits.failure().frame, 1);
  EXPECT_EQ(commits.failure().message, cannot_write_message());

  FrameCommits done(0);
  create_all(done, store, mu, 0, 1);
  done.pass_known(0, 0, 1);
  commit_what_can_be(done, store, mu);
  done.check_all_committed();
  EXPECT_FALSE(done.failed());
  done.lowest_in_hand(100, &frame, &passes);
  EXPECT_EQ(frame, 0);
  EXPECT_EQ(passes, 1);
}

}  // namespace
}  // namespace tweenoid
