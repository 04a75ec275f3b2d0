// The straightforward stdio version of a whole run, kept as the yardstick
// for the tool's speed: the same frames, the same arithmetic (the library's
// linear morph), read with fscanf and written with fprintf, no console.
//
//   stdio_baseline OBJECT1 OBJECT2 OUTPUT FRAMES
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "geometry/morph_stages.h"
#include "morph_state.h"
#include "platform/extended.h"

using namespace tweenoid;

namespace {

void read_triangle(std::FILE* in, float* x, float* y, float* z) {
  if (std::feof(in)) {
    for (int v = 1; v <= 3; ++v) x[v] = y[v] = z[v] = 0.0f;
    return;
  }
  std::fscanf(in, "%f %f %f", &x[1], &y[1], &z[1]);
  std::fscanf(in, "%f %f %f", &x[2], &y[2], &z[2]);
  std::fscanf(in, "%f %f %f\n", &x[3], &y[3], &z[3]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: stdio_baseline OBJECT1 OBJECT2 OUTPUT FRAMES\n");
    return 2;
  }
  ensure_extended_mode();
  MorphState& m = morph;
  m.num_frames = static_cast<int16_t>(std::atoi(argv[4]));
  for (m.cur_frame = 0; m.cur_frame <= m.num_frames; ++m.cur_frame) {
    char name[64];
    std::snprintf(name, sizeof name, "%.6s%.3d.raw", argv[3], m.cur_frame);
    std::FILE* a = std::fopen(argv[1], "r");
    std::FILE* b = std::fopen(argv[2], "r");
    std::FILE* out = std::fopen(name, "w");
    if (a == nullptr || b == nullptr || out == nullptr) {
      std::perror("stdio_baseline");
      return 1;
    }
    while (!std::feof(a) || !std::feof(b)) {
      read_triangle(a, m.x1, m.y1, m.z1);
      read_triangle(b, m.x2, m.y2, m.z2);
      function();
      increment();
      calculate();
      for (int v = 1; v <= 3; ++v) {
        std::fprintf(out, "%7.4f %7.4f %7.4f\r\n", static_cast<double>(m.x3[v]),
                     static_cast<double>(m.y3[v]), static_cast<double>(m.z3[v]));
      }
      std::fputs("\r\n", out);
    }
    std::fclose(a);
    std::fclose(b);
    std::fclose(out);
  }
  return 0;
}
