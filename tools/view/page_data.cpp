/*
 * Packs a shared mesh into one deflated stream and checks sizes against the browser limits.
 * page_data_bytes sends the header, indices, vertex points, positions and normals through a single
 * Deflater, in the fixed order the reader needs. write_predicted turns the per-frame values into
 * small differences. check_page_size needs only the mesh, so it can run before encoding;
 * check_page_text_size needs the length of the text.
 */
#include "view/page_data.h"

#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "text/message_text.h"

namespace tweenoid {

namespace {

constexpr char kMagic[] = "TWNP";
constexpr double kTenThousand = 10000;
constexpr int kDecimal = 0;
constexpr int kFloatBits = 1;
// zlib's level 4: on a morph's frames within 4% of the size of its
// default (6), in half the time.
constexpr int kLevel = 4;
constexpr size_t kChunkBytes = 1 << 20;
constexpr double kGigabyte = 1e9;

// Deflates what is written to it as it comes, a chunk at a time.
class Deflater {
 public:
  explicit Deflater(std::string* out) : out_(out) {
    // Null allocator fields tell zlib to use its own, so the clearing must come before
    // deflateInit.
    std::memset(&z_, 0, sizeof z_);
    deflateInit(&z_, kLevel);
    pending_.reserve(kChunkBytes);
  }
  ~Deflater() { deflateEnd(&z_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void byte(uint8_t b) {
    pending_.push_back(b);
    if (pending_.size() == kChunkBytes) flush(Z_NO_FLUSH);
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) byte(static_cast<uint8_t>(v >> (8 * i)));
  }
  // A 32-bit difference, zigzag-coded, as LEB128.
  void difference(uint32_t d) {
    // The sign moves to the lowest bit, so small differences either way stay short: -1 is
    // 0xFFFFFFFE ^ 0xFFFFFFFF = 1, and 1 becomes 2.
    uint32_t z = (d << 1) ^ static_cast<uint32_t>(-static_cast<int32_t>(d >> 31));
    // Seven bits a byte, lowest first, the top bit meaning more follow: 300 becomes 0xAC 0x02.
    while (z >= 0x80) {
      byte(static_cast<uint8_t>(z | 0x80));
      z >>= 7;
    }
    byte(static_cast<uint8_t>(z));
  }
  // Must be called once, after the last write: the destructor frees zlib's state but does not
  // write out pending bytes.
  void finish() { flush(Z_FINISH); }

 private:
  void flush(int mode) {
    z_.next_in = pending_.data();
    z_.avail_in = static_cast<uInt>(pending_.size());
    unsigned char buf[1 << 16];
    // A full buffer may mean more output is waiting, so the loop runs until space is left over. By
    // then zlib has taken all the input, and pending_ can be cleared.
    do {
      z_.next_out = buf;
      z_.avail_out = sizeof buf;
      deflate(&z_, mode);
      out_->append(reinterpret_cast<char*>(buf), sizeof buf - z_.avail_out);
    } while (z_.avail_out == 0);
    pending_.clear();
  }

  std::string* out_;
  z_stream z_;
  std::vector<uint8_t> pending_;
};

// Whether every coordinate of every frame is the float nearest a whole
// number of ten-thousandths within 32 bits.
bool all_decimal(const SharedMesh& mesh) {
  for (const std::vector<float>& pos : mesh.positions) {
    for (const float v : pos) {
      const double scaled = double{v} * kTenThousand;  // exact: 24 bits times 14
      // Written as a negation so that NaN fails too. The bound keeps the conversion to int32_t in
      // coordinate_number in range.
      if (!(std::fabs(scaled) < 2147483647.0)) return false;
      const double n = std::nearbyint(scaled);
      // 0.1f scales to about 1000.00001, rounds to 1000 and comes back as 0.1f; the float nearest
      // 1/3 comes back as 0.3333f and fails.
      if (static_cast<float>(n / kTenThousand) != v) return false;
    }
  }
  return true;
}

// With `decimal` set, the value must have passed all_decimal. Negatives wrap, -0.5 becoming 2^32 -
// 5000, which the wrapping differences allow for.
uint32_t coordinate_number(float v, bool decimal) {
  if (decimal)
    return static_cast<uint32_t>(static_cast<int32_t>(std::nearbyint(double{v} * kTenThousand)));
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// The two numbers of a unit normal on the octahedron |x| + |y| + |z| = 1,
// its lower half folded over the upper.
void octahedral(const float* n, int32_t* out) {
  const double l1 = std::fabs(n[0]) + std::fabs(n[1]) + std::fabs(n[2]);
  // A zero normal has no direction and is stored as +y, avoiding a division by zero.
  double u = l1 > 0 ? n[0] / l1 : 0, v = l1 > 0 ? n[1] / l1 : 1;
  if (n[2] < 0) {
    // Both folded values need the old u and v, hence the temporaries. The normal (0, 0, -1) goes
    // to the corner (1, 1).
    const double fu = (1 - std::fabs(v)) * (u < 0 ? -1 : 1);
    const double fv = (1 - std::fabs(u)) * (v < 0 ? -1 : 1);
    u = fu;
    v = fv;
  }
  out[0] = static_cast<int32_t>(std::lround(u * kPageNormalSteps));
  out[1] = static_cast<int32_t>(std::lround(v * kPageNormalSteps));
}

// Writes `frames` rows of `width` numbers each (number(f, i) the i-th of
// frame f) as differences from the prediction.
template <class Number>
void write_predicted(Deflater* z, size_t frames, size_t width, size_t stride, Number number) {
  std::vector<uint32_t> before(width), before2(width), now(width);
  for (size_t f = 0; f < frames; ++f) {
    for (size_t i = 0; i < width; ++i) now[i] = number(f, i);
    for (size_t i = 0; i < width; ++i) {
      // Values 10, 13, 16 over three frames leave 0 in the last, as 2 * 13 - 10 = 16. Frame 0
      // looks back `stride` numbers, so that x is compared with x.
      const uint32_t guess = f == 0   ? (i >= stride ? now[i - stride] : 0)
                             : f == 1 ? before[i]
                                      : 2 * before[i] - before2[i];
      z->difference(now[i] - guess);
    }
    // The order matters: before2 takes the previous frame, then before takes this one. `now` gets
    // the oldest storage, which the next frame overwrites in full.
    before2.swap(before);
    before.swap(now);
  }
}

}  // namespace

uint64_t page_held_bytes(const SharedMesh& mesh) {
  // Widened to 64 bits before multiplying, so that a large mesh cannot wrap round and pass the
  // size check.
  return uint64_t{mesh.frames()} * (12 * uint64_t{mesh.points} + 4 * uint64_t{mesh.vertices()}) +
         4 * uint64_t{mesh.indices.size()} + 28 * uint64_t{mesh.vertices()};
}

namespace {

std::string gigabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(bytes) / kGigabyte);
  return text;
}

// "NAME: 1001 frames of 100 triangles would WHAT SIZE, more than LIMIT: ..."
Status too_large(const SharedMesh& mesh, const std::string& name, const std::string& what,
                 uint64_t size, uint64_t limit) {
  return Status::error(name + ": " + counted(mesh.frames(), "frame", "frames") + " of " +
                       counted(mesh.triangles(), "triangle", "triangles") + " would " + what + " " +
                       gigabytes(size) + ", more than a browser can be asked to hold (" +
                       gigabytes(limit) +
                       "): give fewer frames, or make the morph from a coarser source with "
                       "tweenoid-match");
}

}  // namespace

Status check_page_size(const SharedMesh& mesh, const std::string& name) {
  const uint64_t held = page_held_bytes(mesh);
  if (held <= kMaxPageHeldBytes) return Status();
  return too_large(mesh, name, "take", held, kMaxPageHeldBytes);
}

Status check_page_text_size(uint64_t bytes, const SharedMesh& mesh, const std::string& name) {
  if (bytes <= kMaxPageTextBytes) return Status();
  return too_large(mesh, name, "make a page of", bytes, kMaxPageTextBytes);
}

std::string page_data_bytes(const SharedMesh& mesh) {
  std::string out;
  Deflater z(&out);
  for (int i = 0; i < 4; ++i) z.byte(static_cast<uint8_t>(kMagic[i]));
  // One kind serves the whole mesh, since the header has a single field for it: one coordinate
  // that does not fit switches every frame to float bits.
  const bool decimal = all_decimal(mesh);
  for (const uint64_t v :
       {uint64_t{kPageDataVersion}, uint64_t{mesh.triangles()}, uint64_t{mesh.points},
        uint64_t{mesh.vertices()}, uint64_t{mesh.frames()},
        uint64_t(decimal ? kDecimal : kFloatBits), uint64_t{kPageNormalSteps}})
    z.u32(static_cast<uint32_t>(v));
  uint32_t last = 0;
  for (const uint32_t v : mesh.indices) {
    // Unsigned wrapping keeps falling indices short: 3 after 5 gives -2, coded as 3.
    z.difference(v - last);
    last = v;
  }
  last = 0;
  for (const uint32_t p : mesh.point_of) {
    z.difference(p - last);
    last = p;
  }
  write_predicted(&z, mesh.frames(), 3 * size_t{mesh.points}, 3, [&](size_t f, size_t i) {
    return coordinate_number(mesh.positions[f][i], decimal);
  });
  std::vector<int32_t> oct;
  // No frame has this number, so the first call fills `oct`. write_predicted asks for a frame's
  // numbers in a row, so each frame is converted once.
  size_t oct_frame = SIZE_MAX;
  write_predicted(&z, mesh.frames(), 2 * mesh.vertices(), 2, [&](size_t f, size_t i) {
    if (f != oct_frame) {
      oct.resize(2 * mesh.vertices());
      for (size_t v = 0; v < mesh.vertices(); ++v) octahedral(&mesh.normals[f][3 * v], &oct[2 * v]);
      oct_frame = f;
    }
    return static_cast<uint32_t>(oct[i]);
  });
  // Until this call `out` may lack the last chunk and the end of the stream.
  z.finish();
  return out;
}

}  // namespace tweenoid
