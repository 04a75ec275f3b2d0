// The matching benchmark: tweenoid-match's work on a million triangles.
//
//   match_bench [RUNS]
//
// A cube of grids (1,002,252 triangles) is matched onto a bumpy ball of
// 1,000,000 triangles, both generated here from a fixed seed, by each
// method on every processor the process may use; then a torus of
// 1,000,000 onto the same ball by the layered method, which cuts,
// collapses and carries the ball's uncovered poles back onto the torus. Each time covers the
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
#include "match/layered_match.h"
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
constexpr int kTorusRings = 1000;
constexpr int kTorusSegments = 500;  // 2 x 1000 x 500 = 1,000,000 triangles

struct Timing {
  double build = 0, match = 0;
  uint64_t points = 0, fallbacks = 0, triangles = 0;
};

void check(const Status& status) {
  if (status.ok()) return;
  std::fprintf(stderr, "%s\n", status.message().c_str());
  std::exit(1);
}

Timing time_match(const std::vector<Triangle>& source, const std::vector<Triangle>& target,
                  bool layered, MatchMethod method, int workers) {
  const double centre[3] = {0, 0, 0};
  Timing t;
  const double start = now_seconds();
  std::unique_ptr<TargetSurface> surface, back;
  check(TargetSurface::build(target, "ball", &surface));
  // The layered match searches the source too.
  if (layered) check(TargetSurface::build(source, "cube", &back));
  const double built = now_seconds();
  if (layered) {
    std::vector<Triangle> first, second;
    LayeredSummary summary;
    check(layered_match(source, target, *surface, *back, method, centre, 1u << 25, workers, &first,
                        &second, &summary));
    t.points = summary.source.points;
    t.fallbacks = summary.source.fallbacks;
    t.triangles = first.size();
    if (second.size() != first.size()) std::exit(1);
  } else {
    MatchSummary summary;
    const std::vector<Triangle> moved =
        match_onto(source, *surface, method, centre, workers, &summary);
    t.points = summary.points;
    t.fallbacks = summary.fallbacks;
    t.triangles = moved.size();
  }
  t.build = built - start;
  t.match = now_seconds() - built;
  return t;
}

// Times `runs` matches and prints the medians.
void report(const char* name, const std::vector<Triangle>& source,
            const std::vector<Triangle>& target, bool layered, MatchMethod method, int workers,
            int runs) {
  std::vector<double> build, match, total;
  Timing last;
  for (int r = 0; r < runs; ++r) {
    last = time_match(source, target, layered, method, workers);
    build.push_back(last.build);
    match.push_back(last.match);
    total.push_back(last.build + last.match);
  }
  const double seconds = median(total);
  std::printf(
      "  %-8s %6.3f s (structure %5.3f s, points %6.3f s)  %10.0f triangles/s  %llu points, "
      "%llu fell back, %llu triangles out\n",
      name, seconds, median(build), median(match), source.size() / seconds,
      static_cast<unsigned long long>(last.points), static_cast<unsigned long long>(last.fallbacks),
      static_cast<unsigned long long>(last.triangles));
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
    bool layered;
    MatchMethod method;
  } methods[] = {{"layered", true, MatchMethod::kRadial},
                 {"radial", false, MatchMethod::kRadial},
                 {"nearest", false, MatchMethod::kNearest},
                 {"normal", false, MatchMethod::kNormal}};
  for (const int workers : {cores, 1}) {
    std::printf("\n%d worker%s moving the points (of %d processors usable):\n", workers,
                workers == 1 ? "" : "s", cores);
    for (const auto& m : methods)
      report(m.name, source, target, m.layered, m.method, workers, workers == 1 ? 1 : runs);
  }
  const std::vector<Triangle> torus = shapes::torus(0.7, 0.3, kTorusRings, kTorusSegments);
  std::printf("\nA torus of %zu triangles onto the ball, %d workers:\n", torus.size(), cores);
  report("layered", torus, target, true, MatchMethod::kRadial, cores, runs);
  return 0;
}
