// The whole-run benchmark: the tool's real job, timed as whole processes.
//
//   whole_run_bench TWEENOID STDIO_BASELINE IO_FLOOR [RUNS]
//
// On objects generated from fixed seeds (two of 100,000 triangles, two of
// 1,000), it runs the tool for N = 10 with its answers from a pipe on one
// processor and on 2, 4, 8 and all of them (the tool uses the processors
// it may run on), alternating with the stdio baseline and the I/O floor
// (alone, and split over the same worker counts) on the same data; checks
// that the baseline's frames are byte for byte the tool's; and reports
// medians of wall and processor time with their ratios, peak memory, and
// the run with the console shown in a pseudo-terminal against the run
// without one.
#include <fcntl.h>
#include <pty.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_util.h"

using namespace tweenoid::bench;
namespace fs = std::filesystem;

namespace {

constexpr long kLargeTriangles = 100000;
constexpr long kSmallTriangles = 1000;
constexpr int kFrames = 10;
constexpr int kManyFrames = 1000;

struct Run {
  double seconds = 0;
  double cpu = 0;
  long peak_kib = 0;
  int status = 0;
};

// The first `n` processors this process may use, for a child to keep to.
cpu_set_t first_cpus(int n) {
  cpu_set_t mine, out;
  sched_getaffinity(0, sizeof mine, &mine);
  CPU_ZERO(&out);
  for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < n; ++c) {
    if (CPU_ISSET(c, &mine)) {
      CPU_SET(c, &out);
      ++taken;
    }
  }
  return out;
}

int all_cpus() {
  cpu_set_t mine;
  sched_getaffinity(0, sizeof mine, &mine);
  return CPU_COUNT(&mine);
}

Run finished(pid_t pid, double start) {
  Run r;
  struct rusage ru;
  wait4(pid, &r.status, 0, &ru);
  r.seconds = now_seconds() - start;
  r.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
          static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  r.peak_kib = ru.ru_maxrss;
  return r;
}

// Runs argv in `dir` on the first `cpus` processors (0: all) with `input`
// on a pipe to its standard input and its standard output and error
// thrown away; no controlling terminal.
Run run_piped(const std::vector<std::string>& argv, const std::string& dir,
              const std::string& input, int cpus = 0) {
  int in[2];
  if (pipe(in) != 0) std::exit(1);
  const cpu_set_t set = first_cpus(cpus);
  const double start = now_seconds();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (cpus > 0) sched_setaffinity(0, sizeof set, &set);
    dup2(in[0], STDIN_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close(in[0]);
    close(in[1]);
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  if (write(in[1], input.data(), input.size()) < 0) std::perror("write");
  close(in[1]);
  return finished(pid, start);
}

// Runs the tool in a pseudo-terminal of 80 × 25 with TERM set, typing the
// answers and reading everything it draws, as a terminal would.
long long g_drawn = 0;  // bytes the terminal received in the first run

Run run_in_terminal(const std::string& tool, const std::string& dir, const std::string& answers,
                    bool count) {
  struct winsize ws = {25, 80, 0, 0};
  int master;
  const double start = now_seconds();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl(tool.c_str(), tool.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string typed = answers;
  for (char& c : typed) {
    if (c == '\n') c = '\r';
  }
  if (write(master, typed.data(), typed.size()) < 0) std::perror("write");
  char buf[65536];
  long long drawn = 0;
  for (;;) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the program has ended
    drawn += n;
  }
  const Run r = finished(pid, start);
  close(master);
  if (count) g_drawn = drawn;
  return r;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void clear_frames(const std::string& dir) {
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().rfind("out", 0) == 0) fs::remove(e.path());
  }
}

std::string frame_name(int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "out%.3d.raw", frame);
  return name;
}

bool frames_equal(const std::string& a, const std::string& b) {
  for (int k = 0; k <= kFrames; ++k) {
    if (slurp(fs::path(a) / frame_name(k)) != slurp(fs::path(b) / frame_name(k))) {
      std::printf("frame %s differs\n", frame_name(k).c_str());
      return false;
    }
  }
  return true;
}

void check(const Run& r, const char* what) {
  if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0) {
    std::printf("%s failed (status %d)\n", what, r.status);
    std::exit(1);
  }
}

// Medians of a row of runs.
struct Row {
  std::string name;
  int workers;
  std::vector<double> wall, cpu;
  long peak_kib = 0;
  void add(const Run& r) {
    wall.push_back(r.seconds);
    cpu.push_back(r.cpu);
    peak_kib = std::max(peak_kib, r.peak_kib);
  }
};

const char* verdict(bool met) { return met ? "met" : "NOT met"; }

// What every measurement uses: the programs, the folders, the objects.
struct Setup {
  std::string tool, baseline, floor;
  std::string root, objects, tool_dir, base_dir, floor_dir;
  long in_bytes = 0;
  std::string answers;  // for the large objects
  int cpus = 1;
  std::vector<int> counts;  // the worker counts measured: 1, 2, 4, 8 and all
  int runs = 3;
};

Setup prepare(char** argv, int runs) {
  Setup s;
  s.tool = fs::absolute(argv[1]);
  s.baseline = fs::absolute(argv[2]);
  s.floor = fs::absolute(argv[3]);
  s.runs = runs;
  char dir_template[] = "/tmp/tweenoid_whole_run_XXXXXX";
  s.root = mkdtemp(dir_template);
  s.objects = s.root + "/objects";
  s.tool_dir = s.root + "/tool";
  s.base_dir = s.root + "/baseline";
  s.floor_dir = s.root + "/floor";
  for (const std::string& d : {s.objects, s.tool_dir, s.base_dir, s.floor_dir})
    fs::create_directory(d);
  s.in_bytes = write_object(s.objects + "/a.raw", kLargeTriangles, 11) +
               write_object(s.objects + "/b.raw", kLargeTriangles, 12);
  write_object(s.objects + "/small_a.raw", kSmallTriangles, 13);
  write_object(s.objects + "/small_b.raw", kSmallTriangles, 14);
  s.answers = s.objects + "/a.raw " + s.objects + "/b.raw out " + std::to_string(kFrames) + "\n";
  s.cpus = all_cpus();
  for (int n : {1, 2, 4, 8}) {
    if (n < s.cpus) s.counts.push_back(n);
  }
  s.counts.push_back(s.cpus);
  return s;
}

// The rows of the table, and the runs with the console shown.
struct Timings {
  std::vector<Row> tool, floor;
  Row base{"stdio baseline", 1, {}, {}};
  std::vector<double> shown;
};

// Every program `runs` times in turn, so that a change in the machine's
// speed meets them all alike.
Timings time_runs(const Setup& s, const std::string& per_frame) {
  Timings t;
  for (int n : s.counts) t.tool.push_back({"tweenoid", n, {}, {}});
  for (int n : s.counts) t.floor.push_back({n == 1 ? "I/O floor" : "I/O floor, split", n, {}, {}});
  for (int r = 0; r < s.runs; ++r) {
    for (Row& row : t.tool) {
      clear_frames(s.tool_dir);
      const Run a = run_piped({s.tool}, s.tool_dir, s.answers, row.workers);
      check(a, "tweenoid");
      row.add(a);
    }
    clear_frames(s.base_dir);
    const Run b = run_piped(
        {s.baseline, s.objects + "/a.raw", s.objects + "/b.raw", "out", std::to_string(kFrames)},
        s.base_dir, "", 1);
    check(b, "stdio baseline");
    t.base.add(b);
    for (Row& row : t.floor) {
      clear_frames(s.floor_dir);
      const Run f = run_piped({s.floor, s.objects + "/a.raw", s.objects + "/b.raw", "out",
                               std::to_string(kFrames), per_frame, std::to_string(row.workers)},
                              s.floor_dir, "", row.workers);
      check(f, "I/O floor");
      row.add(f);
    }
    // The console shown: the same run in a pseudo-terminal, all workers.
    clear_frames(s.tool_dir);
    const Run shown = run_in_terminal(s.tool, s.tool_dir, s.answers, r == 0);
    check(shown, "tweenoid in a terminal");
    t.shown.push_back(shown.seconds);
  }
  return t;
}

// The table of wall and processor times, and the speed targets.
void print_speed(const Setup& s, const Timings& t, bool same) {
  const double base_s = median(t.base.wall), floor_s = median(t.floor.front().wall);
  std::printf("%-18s %7s %9s %9s %12s %12s %10s\n", "", "workers", "wall (s)", "CPU (s)",
              "baseline/it", "it/floor", "peak MiB");
  auto print = [&](const Row& row) {
    const double wall = median(row.wall);
    std::printf("%-18s %7d %9.3f %9.3f %11.1fx %11.2fx %10.1f\n", row.name.c_str(), row.workers,
                wall, median(row.cpu), base_s / wall, wall / floor_s,
                static_cast<double>(row.peak_kib) / 1024.0);
  };
  for (const Row& row : t.tool) print(row);
  print(t.base);
  for (const Row& row : t.floor) print(row);

  const double one = median(t.tool.front().wall), all = median(t.tool.back().wall);
  std::printf("\nframes byte-identical to the baseline's: %s\n", same ? "yes" : "NO");
  std::printf("one worker: %.1fx the baseline's speed (target: at least 40x): %s\n", base_s / one,
              verdict(base_s / one >= 40));
  std::printf("one worker: %.2fx the I/O floor (target: at most 1.5x): %s\n", one / floor_s,
              verdict(one / floor_s <= 1.5));
  std::printf("%d workers: %.2fx the I/O floor (target: at most 0.6x): %s\n", s.cpus, all / floor_s,
              verdict(all / floor_s <= 0.6));
}

// Peak memory: a fresh process each; the median of a few, since when the
// workers' threads start and end moves the peak a little. On one
// processor and on all: a short run on all of them ends some workers
// before the last start, so it may stay below the bound the long ones
// reach.
void print_memory(const Setup& s) {
  auto peak = [&](const std::string& a, const std::string& b, int frames, int workers) {
    std::vector<double> kib;
    for (int r = 0; r < s.runs; ++r) {
      clear_frames(s.tool_dir);
      const Run run = run_piped(
          {s.tool}, s.tool_dir,
          s.objects + a + " " + s.objects + b + " out " + std::to_string(frames) + "\n", workers);
      check(run, "tweenoid");
      kib.push_back(static_cast<double>(run.peak_kib));
    }
    return static_cast<long>(median(kib));
  };
  auto change = [](long a, long b) {
    return 100.0 * (static_cast<double>(b) / static_cast<double>(a) - 1.0);
  };
  std::printf("\npeak memory (KiB)        %ld triangles  %ld triangles   %ld triangles, N = %d\n",
              kSmallTriangles, kLargeTriangles, kSmallTriangles, kManyFrames);
  for (int workers : {1, s.cpus}) {
    const long small = peak("/small_a.raw", "/small_b.raw", kFrames, workers);
    const long large = peak("/a.raw", "/b.raw", kFrames, workers);
    const long many = peak("/small_a.raw", "/small_b.raw", kManyFrames, workers);
    std::printf(
        "%2d worker%s %22ld %14ld (%+5.1f%%) %14ld (%+5.1f%%)  (target: within 10%%): %s\n",
        workers, workers == 1 ? " " : "s", small, large, change(small, large), many,
        change(small, many),
        verdict(std::abs(change(small, large)) <= 10 && std::abs(change(small, many)) <= 10));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: whole_run_bench TWEENOID STDIO_BASELINE IO_FLOOR [RUNS]\n");
    return 2;
  }
  const Setup s = prepare(argv, argc > 4 ? std::atoi(argv[4]) : 3);

  // One run of the tool first, for the frames' size.
  clear_frames(s.tool_dir);
  check(run_piped({s.tool}, s.tool_dir, s.answers), "tweenoid");
  long out_bytes = 0;
  for (int k = 0; k <= kFrames; ++k)
    out_bytes += static_cast<long>(fs::file_size(fs::path(s.tool_dir) / frame_name(k)));
  const std::string per_frame = std::to_string(out_bytes / (kFrames + 1));

  std::printf(
      "Whole run: two objects of %ld triangles (%.1f MB together), N = %d (%.1f MB written), "
      "%d runs each, medians; %d processors\n\n",
      kLargeTriangles, static_cast<double>(s.in_bytes) / 1e6, kFrames,
      static_cast<double>(out_bytes) / 1e6, s.runs, s.cpus);
  const Timings t = time_runs(s, per_frame);
  const bool same = frames_equal(s.tool_dir, s.base_dir);
  print_speed(s, t, same);
  print_memory(s);

  const double shown_s = median(t.shown), all = median(t.tool.back().wall);
  std::printf(
      "\nwith the console shown in a terminal %.3f s, without %.3f s: %.2fx (target: at most "
      "1.1x): %s\n",
      shown_s, all, shown_s / all, verdict(shown_s / all <= 1.1));
  std::printf("the terminal received %lld bytes in the run\n", g_drawn);
  fs::remove_all(s.root);
  return same ? 0 : 1;
}
