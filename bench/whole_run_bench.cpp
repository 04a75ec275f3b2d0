// The whole-run benchmark: the tool's real job, timed as whole processes.
//
//   whole_run_bench TWEENOID STDIO_BASELINE IO_FLOOR [RUNS]
//
// On objects generated from a fixed seed (two of 100,000 triangles, two of
// 1,000), it runs the tool for N = 10 with its answers from a pipe,
// alternating with the stdio baseline and the I/O floor on the same data,
// checks that the baseline's frames are byte for byte the tool's, and
// reports medians, ratios, peak memory, and the run with the console shown
// in a pseudo-terminal against the run without one.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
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

struct Run {
  double seconds;
  long peak_kib;
  int status;
};

// Runs argv in `dir` with `input` on a pipe to its standard input and its
// standard output and error thrown away; no controlling terminal.
Run run_piped(const std::vector<std::string>& argv, const std::string& dir, const std::string& input) {
  int in[2];
  if (pipe(in) != 0) std::exit(1);
  const double start = now_seconds();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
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
  int status;
  struct rusage ru;
  wait4(pid, &status, 0, &ru);
  return {now_seconds() - start, ru.ru_maxrss, status};
}

// Runs the tool in a pseudo-terminal of 80 × 25 with TERM set, typing the
// answers and reading everything it draws, as a terminal would.
long long g_drawn = 0;  // bytes the terminal received in the first run

Run run_in_terminal(const std::string& tool, const std::string& dir, const std::string& answers, bool count) {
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
  int status;
  struct rusage ru;
  wait4(pid, &status, 0, &ru);
  close(master);
  if (count) g_drawn = drawn;
  return {now_seconds() - start, ru.ru_maxrss, status};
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

long frame_bytes(const std::string& dir, int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "out%.3d.raw", frame);
  return static_cast<long>(fs::file_size(fs::path(dir) / name));
}

bool frames_equal(const std::string& a, const std::string& b) {
  for (int k = 0; k <= kFrames; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "out%.3d.raw", k);
    if (slurp(fs::path(a) / name) != slurp(fs::path(b) / name)) {
      std::printf("frame %s differs\n", name);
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: whole_run_bench TWEENOID STDIO_BASELINE IO_FLOOR [RUNS]\n");
    return 2;
  }
  const std::string tool = fs::absolute(argv[1]), baseline = fs::absolute(argv[2]), floor = fs::absolute(argv[3]);
  const int runs = argc > 4 ? std::atoi(argv[4]) : 3;
  char dir_template[] = "/tmp/tweenoid_whole_run_XXXXXX";
  const std::string root = mkdtemp(dir_template);
  const std::string objects = root + "/objects", tool_dir = root + "/tool", base_dir = root + "/baseline",
                    floor_dir = root + "/floor";
  for (const std::string& d : {objects, tool_dir, base_dir, floor_dir}) fs::create_directory(d);
  const long in_bytes = write_object(objects + "/a.raw", kLargeTriangles, 11) +
                        write_object(objects + "/b.raw", kLargeTriangles, 12);
  write_object(objects + "/small_a.raw", kSmallTriangles, 13);
  write_object(objects + "/small_b.raw", kSmallTriangles, 14);
  const std::string answers = objects + "/a.raw " + objects + "/b.raw out " + std::to_string(kFrames) + "\n";

  std::printf("Whole run: two objects of %ld triangles (%.1f MB together), N = %d, %d runs each, medians\n\n",
              kLargeTriangles, static_cast<double>(in_bytes) / 1e6, kFrames, runs);
  std::vector<double> t_tool, t_base, t_floor, t_shown;
  long out_bytes = 0;
  for (int r = 0; r < runs; ++r) {
    clear_frames(tool_dir);
    const Run a = run_piped({tool}, tool_dir, answers);
    check(a, "tweenoid");
    t_tool.push_back(a.seconds);
    if (r == 0) {
      for (int k = 0; k <= kFrames; ++k) out_bytes += frame_bytes(tool_dir, k);
    }
    clear_frames(base_dir);
    const Run b = run_piped({baseline, objects + "/a.raw", objects + "/b.raw", "out", std::to_string(kFrames)},
                            base_dir, "");
    check(b, "stdio baseline");
    t_base.push_back(b.seconds);
    clear_frames(floor_dir);
    const Run f = run_piped({floor, objects + "/a.raw", objects + "/b.raw", "out", std::to_string(kFrames),
                             std::to_string(out_bytes / (kFrames + 1))},
                            floor_dir, "");
    check(f, "I/O floor");
    t_floor.push_back(f.seconds);
    // The console shown: the same run in a pseudo-terminal.
    clear_frames(tool_dir);
    const Run shown = run_in_terminal(tool, tool_dir, answers, r == 0);
    check(shown, "tweenoid in a terminal");
    t_shown.push_back(shown.seconds);
  }
  const bool same = frames_equal(tool_dir, base_dir);
  const double tool_s = median(t_tool), base_s = median(t_base), floor_s = median(t_floor);
  const double triangle_frames = static_cast<double>(kLargeTriangles) * (kFrames + 1);
  std::printf("%-24s %9s %16s %10s\n", "", "seconds", "triangle-frames/s", "MB out/s");
  std::printf("%-24s %9.3f %16.0f %10.1f\n", "tweenoid", tool_s, triangle_frames / tool_s,
              static_cast<double>(out_bytes) / 1e6 / tool_s);
  std::printf("%-24s %9.3f %16.0f %10.1f\n", "stdio baseline", base_s, triangle_frames / base_s,
              static_cast<double>(out_bytes) / 1e6 / base_s);
  std::printf("%-24s %9.3f\n", "I/O floor", floor_s);
  std::printf("\nframes byte-identical to the baseline's: %s\n", same ? "yes" : "NO");
  std::printf("stdio baseline / tweenoid: %.1fx (target: at least 10x)\n", base_s / tool_s);
  std::printf("tweenoid / I/O floor:      %.1fx (target: at most 4x)\n", tool_s / floor_s);

  // Peak memory: a fresh process each, on the small and the large pair.
  clear_frames(tool_dir);
  const Run small = run_piped({tool}, tool_dir,
                              objects + "/small_a.raw " + objects + "/small_b.raw out " + std::to_string(kFrames) + "\n");
  check(small, "tweenoid on the small pair");
  clear_frames(tool_dir);
  const Run large = run_piped({tool}, tool_dir, answers);
  check(large, "tweenoid on the large pair");
  std::printf("\npeak memory: %ld KiB on %ld triangles, %ld KiB on %ld triangles: %+.1f%% (target: at most +10%%)\n",
              small.peak_kib, kSmallTriangles, large.peak_kib, kLargeTriangles,
              100.0 * (static_cast<double>(large.peak_kib) / static_cast<double>(small.peak_kib) - 1.0));

  const double shown_s = median(t_shown);
  std::printf("\nwith the console shown in a terminal %.3f s, without %.3f s: %.2fx (target: at most 1.2x)\n",
              shown_s, tool_s, shown_s / tool_s);
  std::printf("the terminal received %lld bytes in the run\n", g_drawn);
  fs::remove_all(root);
  return same ? 0 : 1;
}
