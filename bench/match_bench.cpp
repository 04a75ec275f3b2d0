// The matching benchmark: tweenoid-match's work on a million triangles.
//
//   match_bench [RUNS]
//
// A cube of grids (1,002,252 triangles) is matched onto a bumpy ball of
// 1,000,000 triangles, both generated here from a fixed seed, by each
// method on every processor the process may use. Each time covers the
// whole match as the program does it apart from the files: building the
// target's search structure, welding the source, moving every point and
// putting the triangles back together. It reports medians and source
// triangles per second, and the same with the points moved by one worker
// for comparison (Embree builds its structure on its own threads either
// way).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "match/parallel_for.h"
#include "match/surface_match.h"
#include "match/target_surface.h"
#include "match_shapes.h"
#include "platform/os.h"

using namespace tweenoid;
using tweenoid::bench::median;
using tweenoid::bench::now_seconds;

namespace {

constexpr int kCubeGrid = 289;  // 12 x 289^2 = 1,002,252 triangles
constexpr int kBallRings = 500;
constexpr int kBallSegments = 1000;  // 2 x 500 x 1000 = 1,000,000 triangles
constexpr uint32_t kSeed = 20240611;

struct Timing {
  double build = 0, match = 0;
  uint64_t points = 0, fallbacks = 0;
};

Timing time_match(const std::vector<Triangle>& source, const std::vector<Triangle>& target,
                  MatchMethod method, int workers) {
  const double centre[3] = {0, 0, 0};
  Timing t;
  const double start = now_seconds();
  std::unique_ptr<TargetSurface> surface;
  const Status built_ok = TargetSurface::build(target, "ball", &surface);
  if (!built_ok.ok()) {
    std::fprintf(stderr, "%s\n", built_ok.message().c_str());
    std::exit(1);
  }
  const double built = now_seconds();
  MatchSummary summary;
  const std::vector<Triangle> moved =
      match_onto(source, *surface, method, centre, workers, &summary);
  t.build = built - start;
  t.match = now_seconds() - built;
  t.points = summary.points;
  t.fallbacks = summary.fallbacks;
  if (moved.size() != source.size()) std::exit(1);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  const std::vector<Triangle> source = shapes::grid_cube(kCubeGrid);
  const std::vector<Triangle> target = shapes::bumpy_ball(kBallRings, kBallSegments, kSeed);
  const int cores = os::usable_cpus();
  std::printf("Matching %zu source triangles onto %zu target triangles, median of %d runs\n",
              source.size(), target.size(), runs);
  const struct {
    const char* name;
    MatchMethod method;
  } methods[] = {{"radial", MatchMethod::kRadial},
                 {"nearest", MatchMethod::kNearest},
                 {"normal", MatchMethod::kNormal}};
  for (const int workers : {cores, 1}) {
    std::printf("\n%d worker%s moving the points (of %d processors usable):\n", workers,
                workers == 1 ? "" : "s", cores);
    for (const auto& m : methods) {
      std::vector<double> build, match, total;
      Timing last;
      for (int r = 0; r < (workers == 1 ? 1 : runs); ++r) {
        last = time_match(source, target, m.method, workers);
        build.push_back(last.build);
        match.push_back(last.match);
        total.push_back(last.build + last.match);
      }
      const double seconds = median(total);
      std::printf(
          "  %-8s %6.3f s (structure %5.3f s, points %6.3f s)  %10.0f triangles/s  %llu points, "
          "%llu fell back\n",
          m.name, seconds, median(build), median(match), source.size() / seconds,
          static_cast<unsigned long long>(last.points),
          static_cast<unsigned long long>(last.fallbacks));
    }
  }
  return 0;
}
