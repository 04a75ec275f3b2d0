// Reading and writing triangle files: this project's reader and writer
// against the same work done with fscanf("%f %f %f") and
// fprintf("%7.4f %7.4f %7.4f"), on the same generated objects, with the
// ratio: the stream reader and the writer of one triangle, and the way the
// frame loop reads and writes (the object in blocks, parsed whole; the
// frames eight triangles at a time, with AVX2 where the processor has
// it); and the peak memory of reading a small and a large object.
//
//   triangle_io_bench [TRIANGLES] [RUNS]
#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_util.h"
#include "geometry/triangle_file.h"
#include "morph_state.h"
#include "platform/block_reader.h"
#include "platform/os.h"
#include "platform/text_stream.h"

using namespace tweenoid;
using namespace tweenoid::bench;

namespace {

double read_ours(const std::string& path) {
  int error = 0;
  auto in = TextReader::open(path.c_str(), &error);
  float v[9] = {};
  double sum = 0;
  while (!in->eof()) {
    read_triangle_numbers(*in, v, nullptr);
    sum += v[0] + v[8];
  }
  return sum;
}

double read_stdio(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  float v[9] = {};
  double sum = 0;
  while (!std::feof(f)) {
    std::fscanf(f, "%f %f %f", &v[0], &v[1], &v[2]);
    std::fscanf(f, "%f %f %f", &v[3], &v[4], &v[5]);
    std::fscanf(f, "%f %f %f\n", &v[6], &v[7], &v[8]);
    sum += v[0] + v[8];
  }
  std::fclose(f);
  return sum;
}

// The object as the frame loop reads it: blocks of text, each parsed whole.
double read_blocks(const std::string& path) {
  constexpr size_t kBlock = size_t{1} << 16, kCarry = 4096;
  int error = 0;
  auto in = BlockReader::open(path.c_str(), &error);
  std::vector<char> text(kBlock + kParsePadding);
  std::vector<float> v(numbers_in_text_max(kBlock));
  double sum = 0;
  float first = 0;
  uint64_t index = 0;
  for (BlockReader::After after = BlockReader::After::kMore; after == BlockReader::After::kMore;) {
    size_t size = 0;
    uint64_t offset = 0;
    after = in->next(text.data(), kBlock, kParsePadding, kCarry, &size, &offset);
    const ParsedText r = parse_numbers(text.data(), size, v.data());
    // The same sum as read_ours: each triangle's first and last number.
    for (size_t i = 0; i < r.count; ++i, ++index) {
      if (index % 9 == 0) first = v[i];
      if (index % 9 == 8) sum += first + v[i];
    }
  }
  return sum;
}

// Triangles a write, as the frame loop writes a chunk's text with one
// write.
constexpr size_t kChunkTriangles = 2048;

int create_file(const std::string& path) {
  return os::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

// The frames as the frame loop writes them: eight triangles at a time.
void write_grouped(const std::string& path, const std::vector<float>& c) {
  const int fd = create_file(path);
  std::vector<char> buf(TriangleText::room_for(kChunkTriangles));
  for (size_t t = 0; t < c.size() / 9; t += kChunkTriangles) {
    const size_t n = std::min(kChunkTriangles, c.size() / 9 - t);
    const char* end = format_triangles(&c[9 * t], n, buf.data());
    os::write_all(fd, buf.data(), static_cast<size_t>(end - buf.data()));
  }
  os::close(fd);
}

// The writer of one triangle, a triangle at a time, a chunk a write.
void write_ours(const std::string& path, const std::vector<float>& c) {
  const int fd = create_file(path);
  std::vector<char> buf(kChunkTriangles * kTriangleTextMax);
  for (size_t t = 0; t + 9 <= c.size();) {
    char* end = buf.data();
    for (size_t k = 0; k < kChunkTriangles && t + 9 <= c.size(); ++k, t += 9)
      end = format_triangle(&c[t], end);
    os::write_all(fd, buf.data(), static_cast<size_t>(end - buf.data()));
  }
  os::close(fd);
}

void write_stdio(const std::string& path, const std::vector<float>& c) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  for (size_t t = 0; t + 9 <= c.size(); t += 9) {
    for (int v = 0; v < 3; ++v) {
      std::fprintf(f, "%7.4f %7.4f %7.4f\r\n", static_cast<double>(c[t + 3 * v]),
                   static_cast<double>(c[t + 3 * v + 1]), static_cast<double>(c[t + 3 * v + 2]));
    }
    std::fputs("\r\n", f);
  }
  std::fclose(f);
}

template <class F>
double time_median(int runs, F body) {
  std::vector<double> t;
  for (int r = 0; r < runs; ++r) {
    const double start = now_seconds();
    body();
    t.push_back(now_seconds() - start);
  }
  return median(t);
}

std::string slurp(const std::string& path) {
  std::string s;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const long triangles = argc > 1 ? std::atol(argv[1]) : 100000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  char dir_template[] = "/tmp/tweenoid_bench_XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string big = dir + "/big.raw", small = dir + "/small.raw";
  const long bytes = write_object(big, triangles, 1);
  write_object(small, 1000, 2);

  std::vector<float> coords;
  {
    int error = 0;
    auto in = TextReader::open(big.c_str(), &error);
    float v[9];
    while (!in->eof()) {
      if (read_triangle_numbers(*in, v, nullptr) == 9) coords.insert(coords.end(), v, v + 9);
    }
  }
  const double mb = static_cast<double>(bytes) / 1e6;
  std::printf("object: %ld triangles, %.1f MB; median of %d runs\n\n", triangles, mb, runs);

  double check_ours = 0, check_stdio = 0;
  const double r_ours = time_median(runs, [&] { check_ours = read_ours(big); });
  const double r_stdio = time_median(runs, [&] { check_stdio = read_stdio(big); });
  double check_blocks = 0;
  const double r_blocks = time_median(runs, [&] { check_blocks = read_blocks(big); });
  if (check_ours != check_stdio || check_blocks != check_stdio)
    std::printf("warning: the readers disagree\n");
  const double w_ours = time_median(runs, [&] { write_ours(dir + "/ours.raw", coords); });
  const double w_stdio = time_median(runs, [&] { write_stdio(dir + "/stdio.raw", coords); });
  const double w_grouped = time_median(runs, [&] { write_grouped(dir + "/grouped.raw", coords); });
  const bool same = slurp(dir + "/ours.raw") == slurp(dir + "/stdio.raw") &&
                    slurp(dir + "/grouped.raw") == slurp(dir + "/stdio.raw");
  const double out_mb = static_cast<double>(slurp(dir + "/ours.raw").size()) / 1e6;

  std::printf("%-8s %12s %12s %10s %10s %8s\n", "", "this (s)", "stdio (s)", "this MB/s",
              "stdio MB/s", "ratio");
  std::printf("%-8s %12.4f %12.4f %10.0f %10.0f %7.1fx\n", "read", r_ours, r_stdio, mb / r_ours,
              mb / r_stdio, r_stdio / r_ours);
  std::printf("%-8s %12.4f %12.4f %10.0f %10.0f %7.1fx\n", "write", w_ours, w_stdio,
              out_mb / w_ours, out_mb / w_stdio, w_stdio / w_ours);
  std::printf("%-8s %12.4f %12.4f %10.0f %10.0f %7.1fx  (in blocks, parsed whole)\n", "read",
              r_blocks, r_stdio, mb / r_blocks, mb / r_stdio, r_stdio / r_blocks);
  std::printf("%-8s %12.4f %12.4f %10.0f %10.0f %7.1fx  (eight triangles at a time)\n", "write",
              w_grouped, w_stdio, out_mb / w_grouped, out_mb / w_stdio, w_stdio / w_grouped);
  std::printf("written files identical: %s\n\n", same ? "yes" : "NO");

  const long rss_small = peak_rss_kib([&] { read_ours(small); });
  const long rss_big = peak_rss_kib([&] { read_ours(big); });
  std::printf("peak memory reading 1,000 triangles: %ld KiB; %ld triangles: %ld KiB\n", rss_small,
              triangles, rss_big);
  std::remove(big.c_str());
  std::remove(small.c_str());
  std::remove((dir + "/ours.raw").c_str());
  std::remove((dir + "/stdio.raw").c_str());
  std::remove((dir + "/grouped.raw").c_str());
  rmdir(dir.c_str());
  return same ? 0 : 1;
}
