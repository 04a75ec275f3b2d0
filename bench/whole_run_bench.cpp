// The whole-run benchmark: the tool's real job, timed as whole processes.
//
//   whole_run_bench TWEENOID STDIO_BASELINE IO_FLOOR NUMPY_PEER [RUNS [OTHER_TWEENOID]]
//
// With OTHER_TWEENOID (another build of the tool, an older one, say) its
// rows are timed in the same turns as the tool's, for a comparison made in
// one run.
// On objects generated from fixed seeds it times three workloads (100,000
// triangles with N = 10, 20,000 with N = 100, 1,000,000 with N = 1): the
// tool with its answers from a pipe on the first 1, 2, 4 and 8 processors
// it may use and on all of them, and the I/O floor (both objects read once
// and every frame's bytes written, nothing parsed or formatted) on one
// thread and on as many as there are processors, the rows in turn and
// their order rotated from run to run, each run in a fresh folder; then,
// once each, the stdio port of the tool and the numpy peer (run by
// Debian's python3 when it has numpy). It checks that the stdio port's
// frames are byte for byte the tool's, and prints medians of wall and
// processor time, the ratios to the floors and to the stdio port, and
// peak memory, with the speed targets; then small objects on one
// processor against all, peak memory over object sizes and frame counts,
// and the run with the console shown in a pseudo-terminal against the run
// without one.
#include <errno.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_util.h"
#include "support/child_process.h"

using namespace tweenoid::bench;
using tweenoid::ChildEnds;
using tweenoid::ChildLaunch;
using tweenoid::ChildProcess;
using tweenoid::ExitStatus;
using tweenoid::write_without_sigpipe;
namespace fs = std::filesystem;

namespace {

struct Run {
  double seconds = 0;
  double cpu = 0;
  long peak_kib = 0;
  int status = 0;
};

int all_cpus() {
  cpu_set_t mine;
  sched_getaffinity(0, sizeof mine, &mine);
  return CPU_COUNT(&mine);
}

// Runs `launch` to its end and times it; the caller feeds and drains the
// streams in `feed` between the start and the wait.
template <typename Feed>
Run timed(const ChildLaunch& launch, Feed feed) {
  const double start = now_seconds();
  ChildProcess process;
  ChildEnds ends;
  std::string error;
  if (!process.start(launch, &ends, &error)) {
    std::printf("%s\n", error.c_str());
    std::exit(1);
  }
  feed(ends);
  const ExitStatus status = process.wait();
  Run r;
  r.seconds = now_seconds() - start;
  r.status = status.wait_status;
  r.cpu = status.cpu_seconds;
  r.peak_kib = status.peak_kib;
  return r;
}

// Writes all of `text` to `fd` (the child's standard input), then closes it.
void feed_and_close(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write_without_sigpipe(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the program stopped reading
    done += static_cast<size_t>(n);
  }
  close(fd);
}

// Runs argv in `dir` on the first `cpus` processors (0: all) with `input`
// on a pipe to its standard input and its standard output and error
// thrown away; no controlling terminal.
Run run_piped(const std::vector<std::string>& argv, const std::string& dir,
              const std::string& input, int cpus = 0) {
  ChildLaunch launch;
  launch.argv = argv;
  launch.directory = dir;
  launch.in = ChildLaunch::Stream::kPipe;
  launch.out = ChildLaunch::Stream::kNull;
  launch.err = ChildLaunch::Stream::kLikeOutput;
  launch.cpus = cpus;
  return timed(launch, [&](const ChildEnds& ends) { feed_and_close(ends.in, input); });
}

// Runs the tool in a pseudo-terminal of 80 × 25 with TERM set, typing the
// answers and reading everything it draws, as a terminal would.
Run run_in_terminal(const std::string& tool, const std::string& dir, const std::string& answers) {
  ChildLaunch launch;
  launch.argv = {tool};
  launch.directory = dir;
  launch.env_changes = {{"TERM", std::string("xterm-256color")}};
  launch.terminal = true;
  launch.columns = 80;
  launch.rows = 25;
  launch.in = launch.out = launch.err = ChildLaunch::Stream::kTerminal;
  return timed(launch, [&](const ChildEnds& ends) {
    std::string typed = answers;
    for (char& c : typed) {
      if (c == '\n') c = '\r';
    }
    if (write(ends.terminal, typed.data(), typed.size()) < 0) std::perror("write");
    char buf[65536];
    for (;;) {
      const ssize_t n = read(ends.terminal, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // EIO once the program has ended
    }
    close(ends.terminal);
  });
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh, empty folder for a run (the files of the run before are
// deleted first, outside the timing).
void fresh(const std::string& dir) {
  fs::remove_all(dir);
  fs::create_directory(dir);
}

std::string frame_name(int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "out%.3d.raw", frame);
  return name;
}

void check(const Run& r, const std::string& what) {
  if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0) {
    std::printf("%s failed (status %d)\n", what.c_str(), r.status);
    std::exit(1);
  }
}

const char* verdict(bool met) { return met ? "met" : "NOT met"; }

// One row of a table: a program on some processors, its runs.
struct Row {
  std::string name;
  int cpus = 1;  // processors it may use (0: all)
  std::vector<std::string> argv;
  std::string input;
  std::vector<double> wall, cpu;
  long peak_kib = 0;
  void add(const Run& r) {
    wall.push_back(r.seconds);
    cpu.push_back(r.cpu);
    peak_kib = std::max(peak_kib, r.peak_kib);
  }
  double median_wall() const { return wall.empty() ? 0 : median(wall); }
};

struct Workload {
  std::string label;
  long triangles;
  int frames;
  uint32_t seed;
  std::string a = {}, b = {};  // object paths, made by make_objects()
  long in_bytes = 0, out_bytes = 0;
};

struct Setup {
  std::string tool, baseline, floor, numpy;
  std::string other;  // another build, timed beside the tool when given
  bool have_numpy = false;
  std::string root, objects, work;
  int cpus = 1;
  std::vector<int> counts;  // 1, 2, 4, 8 and all
  int runs = 5;
};

Setup prepare(char** argv, int runs) {
  Setup s;
  s.tool = fs::absolute(argv[1]);
  s.baseline = fs::absolute(argv[2]);
  s.floor = fs::absolute(argv[3]);
  s.numpy = fs::absolute(argv[4]);
  s.have_numpy = std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") == 0;
  s.runs = runs;
  if (argv[5] != nullptr && argv[6] != nullptr) s.other = fs::absolute(argv[6]);
  char dir_template[] = "/tmp/tweenoid_whole_run_XXXXXX";
  s.root = mkdtemp(dir_template);
  s.objects = s.root + "/objects";
  s.work = s.root + "/work";
  fs::create_directory(s.objects);
  s.cpus = all_cpus();
  for (int n : {1, 2, 4, 8}) {
    if (n < s.cpus) s.counts.push_back(n);
  }
  s.counts.push_back(s.cpus);
  return s;
}

std::string answers(const Workload& w, int frames) {
  return w.a + " " + w.b + " out " + std::to_string(frames) + "\n";
}

void make_objects(const Setup& s, Workload* w) {
  w->a = s.objects + "/a" + std::to_string(w->triangles) + ".raw";
  w->b = s.objects + "/b" + std::to_string(w->triangles) + ".raw";
  if (!fs::exists(w->a)) write_object(w->a, w->triangles, w->seed);
  if (!fs::exists(w->b)) write_object(w->b, w->triangles, w->seed + 1);
  w->in_bytes = static_cast<long>(fs::file_size(w->a) + fs::file_size(w->b));
}

// Runs every row `runs` times, in turn, the order rotated from run to run,
// so that a change in the machine's speed meets them all alike.
void time_rows(const Setup& s, std::vector<Row>& rows) {
  for (int r = 0; r < s.runs; ++r) {
    for (size_t i = 0; i < rows.size(); ++i) {
      Row& row = rows[(i + static_cast<size_t>(r)) % rows.size()];
      fresh(s.work);
      const Run run = run_piped(row.argv, s.work, row.input, row.cpus);
      check(run, row.name);
      row.add(run);
    }
  }
}

// A peer run once, on one processor; false when it failed.
bool run_once(const Setup& s, Row& row) {
  fresh(s.work);
  const Run run = run_piped(row.argv, s.work, row.input, row.cpus);
  if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) return false;
  row.add(run);
  return true;
}

struct Results {
  double one = 0, two = 0, all = 0, floor_one = 0, floor_all = 0, stdio = 0;
  bool same = true;
};

Results measure(const Setup& s, Workload& w) {
  // One run first, for the frames' size and to compare with the port.
  fresh(s.work);
  check(run_piped({s.tool}, s.work, answers(w, w.frames)), "tweenoid");
  w.out_bytes = 0;
  for (int k = 0; k <= w.frames; ++k)
    w.out_bytes += static_cast<long>(fs::file_size(fs::path(s.work) / frame_name(k)));
  const std::string tool_dir = s.root + "/tool_frames";
  fs::remove_all(tool_dir);
  fs::rename(s.work, tool_dir);
  const std::string per_frame = std::to_string(w.out_bytes / (w.frames + 1));

  std::vector<Row> rows;
  for (int n : s.counts) rows.push_back({"tweenoid", n, {s.tool}, answers(w, w.frames), {}, {}, 0});
  const size_t tools = s.counts.size();
  const std::vector<std::string> floor_args = {s.floor,  w.a, w.b, "out", std::to_string(w.frames),
                                               per_frame};
  Row floor_one{"I/O floor, one thread", 1, floor_args, "", {}, {}, 0};
  floor_one.argv.push_back("1");
  Row floor_all{"I/O floor, all threads", s.cpus, floor_args, "", {}, {}, 0};
  floor_all.argv.push_back(std::to_string(s.cpus));
  rows.push_back(floor_one);
  rows.push_back(floor_all);
  if (!s.other.empty()) {
    for (int n : s.counts)
      rows.push_back({"other tweenoid", n, {s.other}, answers(w, w.frames), {}, {}, 0});
  }
  time_rows(s, rows);

  Row stdio{"stdio port", 1, {s.baseline, w.a, w.b, "out", std::to_string(w.frames)}, "", {},
            {},           0};
  run_once(s, stdio);
  Results res;
  res.same = true;
  for (int k = 0; k <= w.frames && res.same; ++k) {
    if (slurp(fs::path(s.work) / frame_name(k)) != slurp(fs::path(tool_dir) / frame_name(k))) {
      std::printf("frame %s of the stdio port differs from the tool's\n", frame_name(k).c_str());
      res.same = false;
    }
  }
  fs::remove_all(tool_dir);
  Row numpy{"numpy peer",
            1,
            {"/usr/bin/python3", s.numpy, w.a, w.b, "out", std::to_string(w.frames)},
            "",
            {},
            {},
            0};
  const bool numpy_ran = s.have_numpy && run_once(s, numpy);

  res.one = rows[0].median_wall();
  res.two = tools > 1 ? rows[1].median_wall() : res.one;
  res.all = rows[tools - 1].median_wall();
  res.floor_one = rows[tools].median_wall();
  res.floor_all = rows[tools + 1].median_wall();
  res.stdio = stdio.median_wall();

  std::printf("%s: %.1f MB read, %.1f MB written; medians of %d runs (peers: one run)\n\n",
              w.label.c_str(), static_cast<double>(w.in_bytes) / 1e6,
              static_cast<double>(w.out_bytes) / 1e6, s.runs);
  std::printf("%-24s %5s %9s %9s %10s %10s %9s %9s\n", "", "CPUs", "wall (s)", "CPU (s)",
              "/1-floor", "/all-floor", "stdio/it", "peak MiB");
  auto print = [&](const Row& row) {
    const double wall = row.median_wall();
    std::printf("%-24s %5d %9.3f %9.3f %9.2fx %9.2fx %8.1fx %9.1f\n", row.name.c_str(), row.cpus,
                wall, median(row.cpu), wall / res.floor_one, wall / res.floor_all, res.stdio / wall,
                static_cast<double>(row.peak_kib) / 1024.0);
  };
  for (const Row& row : rows) print(row);
  print(stdio);
  if (numpy_ran) {
    print(numpy);
  } else {
    std::printf("%-24s (no numpy for /usr/bin/python3: Debian's python3-numpy)\n", "numpy peer");
  }
  std::printf("stdio port's frames byte-identical to the tool's: %s\n\n", res.same ? "yes" : "NO");
  return res;
}

// Small objects: all processors against one.
void small_objects(const Setup& s) {
  Workload w{"", 1000, 100, 13};
  make_objects(s, &w);
  std::printf("Small objects (1,000 triangles), medians of %d runs:\n", 3 * s.runs);
  for (int frames : {1, 10, 100}) {
    std::vector<Row> rows = {{"one", 1, {s.tool}, answers(w, frames), {}, {}, 0},
                             {"all", s.cpus, {s.tool}, answers(w, frames), {}, {}, 0}};
    Setup more = s;
    more.runs = 3 * s.runs;
    time_rows(more, rows);
    const double one = rows[0].median_wall(), all = rows[1].median_wall();
    std::printf("  N = %3d: one processor %.4f s, all %.4f s: %.2fx (target: at most 1x): %s\n",
                frames, one, all, all / one, verdict(all <= one));
  }
  std::printf("\n");
}

// Peak memory: a fresh process each, the median of a few.
void memory(const Setup& s) {
  struct Case {
    long triangles;
    int frames;
  } cases[] = {{1000, 10}, {100000, 10}, {1000000, 1}, {1000, 1000}, {20000, 100}};
  constexpr double kBudgetMiB = 64;
  std::printf("Peak memory (MiB, the median of %d runs; budget %.0f MiB):\n", s.runs, kBudgetMiB);
  std::printf("  %-26s %10s %10s\n", "", "1 CPU", "all CPUs");
  double worst = 0;
  for (const Case& c : cases) {
    Workload w{"", c.triangles, c.frames, 11};
    make_objects(s, &w);
    double peaks[2];
    for (int i = 0; i < 2; ++i) {
      std::vector<double> kib;
      for (int r = 0; r < s.runs; ++r) {
        fresh(s.work);
        const Run run = run_piped({s.tool}, s.work, answers(w, c.frames), i == 0 ? 1 : s.cpus);
        check(run, "tweenoid");
        kib.push_back(static_cast<double>(run.peak_kib));
      }
      peaks[i] = median(kib) / 1024.0;
      worst = std::max(worst, peaks[i]);
    }
    char label[64];
    std::snprintf(label, sizeof label, "%ld triangles, N = %d", c.triangles, c.frames);
    std::printf("  %-26s %10.1f %10.1f\n", label, peaks[0], peaks[1]);
  }
  std::printf("  largest %.1f MiB (target: within the budget whatever the size and N): %s\n\n",
              worst, verdict(worst <= kBudgetMiB));
}

void console_shown(const Setup& s, const Workload& w) {
  std::vector<double> shown, piped;
  for (int r = 0; r < s.runs; ++r) {
    fresh(s.work);
    const Run a = run_in_terminal(s.tool, s.work, answers(w, w.frames));
    check(a, "tweenoid in a terminal");
    shown.push_back(a.seconds);
    fresh(s.work);
    const Run b = run_piped({s.tool}, s.work, answers(w, w.frames));
    check(b, "tweenoid");
    piped.push_back(b.seconds);
  }
  const double ratio = median(shown) / median(piped);
  std::printf(
      "With the console shown in a terminal %.3f s, without %.3f s: %.2fx (target: at most "
      "1.1x): %s\n",
      median(shown), median(piped), ratio, verdict(ratio <= 1.1));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: whole_run_bench TWEENOID STDIO_BASELINE IO_FLOOR NUMPY_PEER [RUNS "
                 "[OTHER_TWEENOID]]\n");
    return 2;
  }
  const Setup s = prepare(argv, argc > 5 ? std::atoi(argv[5]) : 5);
  std::printf("Whole runs on %d processors (the tool's rows on the first 1, 2, 4, 8 and all)\n\n",
              s.cpus);
  Workload loads[] = {{"100,000 triangles, N = 10", 100000, 10, 11},
                      {"20,000 triangles, N = 100", 20000, 100, 21},
                      {"1,000,000 triangles, N = 1", 1000000, 1, 31}};
  Results res[3];
  bool same = true;
  for (int i = 0; i < 3; ++i) {
    make_objects(s, &loads[i]);
    res[i] = measure(s, loads[i]);
    same = same && res[i].same;
  }
  std::printf("Targets:\n");
  const Results& w1 = res[0];
  std::printf("  W1, one processor: %.1fx the stdio port's speed (at least 40x): %s\n",
              w1.stdio / w1.one, verdict(w1.stdio / w1.one >= 40));
  std::printf("  W1, one processor: %.2fx the one-thread floor (at most 2.5x): %s\n",
              w1.one / w1.floor_one, verdict(w1.one / w1.floor_one <= 2.5));
  std::printf("  W1, all processors: %.2fx the all-thread floor (at most 1.5x): %s\n",
              w1.all / w1.floor_all, verdict(w1.all / w1.floor_all <= 1.5));
  std::printf("  W1, two processors: %.2fx one processor's speed (at least 1.8x): %s\n",
              w1.one / w1.two, verdict(w1.one / w1.two >= 1.8));
  std::printf("  W2, all processors: %.2fx the all-thread floor (at most 1.5x): %s\n",
              res[1].all / res[1].floor_all, verdict(res[1].all / res[1].floor_all <= 1.5));
  std::printf("  W3, all processors: %.2fx one processor's time (at most 0.6x): %s\n\n",
              res[2].all / res[2].one, verdict(res[2].all / res[2].one <= 0.6));
  small_objects(s);
  memory(s);
  console_shown(s, loads[0]);
  fs::remove_all(s.root);
  return same ? 0 : 1;
}
