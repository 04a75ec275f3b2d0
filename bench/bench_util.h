// Small helpers shared by the benchmarks: seeded object generation, timing
// and the peak memory of a child process.
#ifndef TWEENOID_BENCH_BENCH_UTIL_H_
#define TWEENOID_BENCH_BENCH_UTIL_H_

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tweenoid {
namespace bench {

// Writes an object of `triangles` triangles with coordinates of six
// decimals in [-10, 10), one vertex a line and a blank line after each
// triangle, from a fixed seed. Returns the bytes written.
inline long write_object(const std::string& path, long triangles, uint32_t seed) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> coord(-10000000, 9999999);
  for (long t = 0; t < triangles; ++t) {
    for (int v = 0; v < 3; ++v) {
      const int x = coord(rng), y = coord(rng), z = coord(rng);
      std::fprintf(f, "%.6f %.6f %.6f\n", x / 1e6, y / 1e6, z / 1e6);
    }
    std::fputc('\n', f);
  }
  const long size = std::ftell(f);
  std::fclose(f);
  return size;
}

inline double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs `body` in a child process and returns its peak resident memory in
// KiB, so each measurement starts from a fresh process.
inline long peak_rss_kib(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status;
  struct rusage ru;
  wait4(pid, &status, 0, &ru);
  return ru.ru_maxrss;
}

}  // namespace bench
}  // namespace tweenoid

#endif  // TWEENOID_BENCH_BENCH_UTIL_H_
