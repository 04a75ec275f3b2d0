// The I/O floor of a whole run: what reading both objects once per frame
// and writing each frame's bytes costs with nothing else done, in the
// same block size as the tool's streams; with WORKERS threads, the frames
// are split into contiguous runs, one a thread, as the tool splits them.
//
//   io_floor OBJECT1 OBJECT2 OUTPUT FRAMES BYTES_PER_FRAME [WORKERS]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr size_t kBlock = size_t{1} << 16;

bool read_whole(const char* path, char* buf) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return false;
  while (read(fd, buf, kBlock) > 0) {
  }
  close(fd);
  return true;
}

bool frames(char** argv, int first, int last, size_t bytes) {
  std::vector<char> in(kBlock), out(kBlock, ' ');
  for (int k = first; k <= last; ++k) {
    char name[64];
    std::snprintf(name, sizeof name, "%.6s%.3d.raw", argv[3], k);
    if (!read_whole(argv[1], in.data()) || !read_whole(argv[2], in.data())) return false;
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return false;
    for (size_t left = bytes; left > 0;) {
      const size_t n = left < kBlock ? left : kBlock;
      if (write(fd, out.data(), n) != static_cast<ssize_t>(n)) return false;
      left -= n;
    }
    close(fd);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr,
                 "usage: io_floor OBJECT1 OBJECT2 OUTPUT FRAMES BYTES_PER_FRAME [WORKERS]\n");
    return 2;
  }
  const int count = std::atoi(argv[4]) + 1;
  const size_t bytes = static_cast<size_t>(std::atol(argv[5]));
  const int workers = std::max(1, std::min(argc == 7 ? std::atoi(argv[6]) : 1, count));
  std::atomic<bool> ok{true};
  std::vector<std::thread> threads;
  for (int w = 0, first = 0; w < workers; ++w) {
    const int size = count / workers + (w < count % workers ? 1 : 0);
    threads.emplace_back([&, first, size] {
      if (!frames(argv, first, first + size - 1, bytes)) ok = false;
    });
    first += size;
  }
  for (std::thread& t : threads) t.join();
  return ok ? 0 : 1;
}
