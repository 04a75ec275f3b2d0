// The I/O floor of a whole run: what reading both objects once per frame
// and writing each frame's bytes costs with nothing else done, in the
// same block size as the tool's streams.
//
//   io_floor OBJECT1 OBJECT2 OUTPUT FRAMES BYTES_PER_FRAME
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kBlock = size_t{1} << 17;

bool read_whole(const char* path, char* buf) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return false;
  while (read(fd, buf, kBlock) > 0) {
  }
  close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: io_floor OBJECT1 OBJECT2 OUTPUT FRAMES BYTES_PER_FRAME\n");
    return 2;
  }
  const int frames = std::atoi(argv[4]);
  const size_t bytes = static_cast<size_t>(std::atol(argv[5]));
  std::vector<char> in(kBlock), out(kBlock, ' ');
  for (int k = 0; k <= frames; ++k) {
    char name[64];
    std::snprintf(name, sizeof name, "%.6s%.3d.raw", argv[3], k);
    if (!read_whole(argv[1], in.data()) || !read_whole(argv[2], in.data())) return 1;
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return 1;
    for (size_t left = bytes; left > 0;) {
      const size_t n = left < kBlock ? left : kBlock;
      if (write(fd, out.data(), n) != static_cast<ssize_t>(n)) return 1;
      left -= n;
    }
    close(fd);
  }
  return 0;
}
