// The I/O floor of a whole run: what reading both objects once and
// writing every frame's bytes costs with nothing else done: no parsing, no
// arithmetic, no formatting. With WORKERS threads the reading is split
// into slices, one a thread, and the frames are dealt out in turn (frame k
// to thread k mod WORKERS); every read and write moves up to 1 MiB.
//
//   io_floor OBJECT1 OBJECT2 OUTPUT FRAMES BYTES_PER_FRAME [WORKERS]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr size_t kBlock = size_t{1} << 20;

// Reads slice `part` of `parts` of the file at `path`.
bool read_slice(const char* path, int part, int parts, char* buf) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  const off_t size = st.st_size;
  const off_t begin = size * part / parts, end = size * (part + 1) / parts;
  for (off_t at = begin; at < end;) {
    const ssize_t n = pread(fd, buf, static_cast<size_t>(std::min<off_t>(end - at, kBlock)), at);
    if (n <= 0) break;
    at += n;
  }
  close(fd);
  return true;
}

bool write_frame(const char* output, int k, size_t bytes, const char* data) {
  char name[64];
  std::snprintf(name, sizeof name, "%.6s%.3d.raw", output, k);
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return false;
  for (size_t left = bytes; left > 0;) {
    const size_t n = std::min(left, kBlock);
    if (write(fd, data, n) != static_cast<ssize_t>(n)) return false;
    left -= n;
  }
  return close(fd) == 0;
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
  const int workers = std::max(1, argc == 7 ? std::atoi(argv[6]) : 1);
  std::atomic<bool> ok{true};
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      std::vector<char> buf(kBlock, ' ');
      if (!read_slice(argv[1], w, workers, buf.data()) ||
          !read_slice(argv[2], w, workers, buf.data()))
        ok = false;
      std::fill(buf.begin(), buf.end(), ' ');
      for (int k = w; k < count; k += workers) {
        if (!write_frame(argv[3], k, bytes, buf.data())) ok = false;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  return ok ? 0 : 1;
}
