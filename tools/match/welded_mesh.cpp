/*
 * Welding looks up each corner's coordinate bits in a hash table whose slots hold point numbers,
 * appending a point the first time its bits appear. Unwelding follows the corner indices back, so
 * corners that shared a point receive identical coordinates.
 */
#include "match/welded_mesh.h"

#include <cstring>

namespace tweenoid {

namespace {

// Marks a free slot; within kMaxWeldedTriangles the highest point number is 4294967291, so none
// equals it.
constexpr uint32_t kEmpty = UINT32_MAX;

// The bits of a coordinate, with -0 taken as +0 (adding +0 does that).
uint32_t bits(float v) {
  const float plus = v + 0.0f;
  uint32_t u;
  std::memcpy(&u, &plus, sizeof u);
  return u;
}

uint64_t hash(uint32_t x, uint32_t y, uint32_t z) {
  uint64_t h = (uint64_t{x} << 32 | y) * 0x9E3779B97F4A7C15u;
  h ^= (h >> 29) + z * 0xBF58476D1CE4E5B9u;
  h *= 0x94D049BB133111EBu;
  return h ^ (h >> 31);
}

}  // namespace

WeldedMesh weld(const std::vector<Triangle>& triangles) {
  WeldedMesh mesh;
  const size_t corners = 3 * triangles.size();
  mesh.corners.resize(corners);
  // Open addressing with linear probing, kept at most half full.
  size_t size = 16;
  while (size < 2 * corners) size *= 2;
  // The size is a power of two, so the mask wraps a probe to slot 0; 300 corners get 1024 slots.
  // Free slots always remain, which ends every probe.
  const size_t mask = size - 1;
  std::vector<uint32_t> slots(size, kEmpty);
  std::vector<uint32_t> keys;  // the points' bits, three per point
  keys.reserve(corners);
  for (size_t i = 0; i < corners; ++i) {
    const float* c = &triangles[i / 3].c[3 * (i % 3)];
    const uint32_t x = bits(c[0]), y = bits(c[1]), z = bits(c[2]);
    size_t s = hash(x, y, z) & mask;
    while (true) {
      const uint32_t p = slots[s];
      if (p == kEmpty) {
        slots[s] = static_cast<uint32_t>(mesh.points.size());
        mesh.corners[i] = slots[s];
        mesh.points.push_back({c[0] + 0.0f, c[1] + 0.0f, c[2] + 0.0f});
        keys.insert(keys.end(), {x, y, z});
        break;
      }
      // Different points can land on one slot, so the full bits decide, not the hash.
      if (keys[3 * p] == x && keys[3 * p + 1] == y && keys[3 * p + 2] == z) {
        mesh.corners[i] = p;
        break;
      }
      s = (s + 1) & mask;
    }
  }
  return mesh;
}

std::vector<Triangle> unweld(const WeldedMesh& mesh, const std::vector<Point>& moved) {
  std::vector<Triangle> out(mesh.corners.size() / 3);
  for (size_t i = 0; i < mesh.corners.size(); ++i) {
    const Point& p = moved[mesh.corners[i]];
    float* c = &out[i / 3].c[3 * (i % 3)];
    c[0] = p.x;
    c[1] = p.y;
    c[2] = p.z;
  }
  return out;
}

}  // namespace tweenoid
