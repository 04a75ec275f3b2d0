#include "mesh/shared_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "companion/parallel_for.h"
#include "platform/os.h"

namespace tweenoid {

namespace {

constexpr uint32_t kNone = UINT32_MAX;
constexpr double kPi = 3.14159265358979323846;
// Where more triangles than this share one edge (a fan of fins, or a
// hostile file), each is compared with the next only, so that the work
// stays linear in the triangles.
constexpr size_t kMaxFanPairs = 16;
// The normal of a vertex whose triangles have no area in a frame: it
// shades nothing, but every normal must be a unit vector.
constexpr float kNoNormal[3] = {0, 1, 0};
// The threads that find normals: more gain little (reading the frames
// takes longer) and each holds its own copy of the frame's groups.
constexpr int kMaxThreads = 8;

// A coordinate's bits, -0 taken as 0 (adding +0 turns -0 into +0 and
// leaves every other value as it is).
uint32_t bits_of(float v) {
  v += 0.0f;
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

bool same_point(const float* a, const float* b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  return h ^ (h >> 33);
}

uint64_t point_hash(const float* p) {
  return mix((uint64_t{bits_of(p[0])} << 32 | bits_of(p[1])) ^ mix(bits_of(p[2])));
}

// A class (of corners, or of vertices) that splits in a frame: the part of
// class `of` that lies apart from its first corner, told by `a`, `b`, `c`.
struct SplitKey {
  uint32_t of, a, b, c;
  bool operator==(const SplitKey& o) const {
    return of == o.of && a == o.a && b == o.b && c == o.c;
  }
};
struct SplitHash {
  size_t operator()(const SplitKey& k) const {
    return static_cast<size_t>(mix((uint64_t{k.of} << 32 | k.a) ^ mix(uint64_t{k.b} << 32 | k.c)));
  }
};

// Two triangles that share an edge: corners u1 and u2 lie at one of its
// points, v1 and v2 at the other; u1 and v1 are corners of one triangle,
// u2 and v2 of the other.
struct Join {
  uint32_t u1, u2, v1, v2;
};

uint32_t next_corner(uint32_t c) { return c % 3 == 2 ? c - 2 : c + 1; }

// What the normals are made from: the triangles' points, and the pairs of
// triangles across each edge.
struct Topology {
  std::vector<uint32_t> corner_point;  // three per triangle
  std::vector<Join> joins;
};

std::vector<Join> find_joins(const std::vector<uint32_t>& corner_point) {
  struct Edge {
    uint64_t key;
    uint32_t corner;  // at one end; the triangle's next corner is at the other
  };
  std::vector<Edge> edges;
  edges.reserve(corner_point.size());
  for (uint32_t c = 0; c < corner_point.size(); ++c) {
    const uint32_t a = corner_point[c], b = corner_point[next_corner(c)];
    if (a == b) continue;  // no edge: the triangle has two corners at one point
    edges.push_back({uint64_t{std::min(a, b)} << 32 | std::max(a, b), c});
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) {
    return x.key != y.key ? x.key < y.key : x.corner < y.corner;
  });
  std::vector<Join> joins;
  auto join = [&](uint32_t c1, uint32_t c2) {
    const uint32_t n1 = next_corner(c1), n2 = next_corner(c2);
    // Wound the same way, the two run along the edge in opposite senses.
    if (corner_point[c1] == corner_point[n2]) {
      joins.push_back({c1, n2, n1, c2});
    } else {
      joins.push_back({c1, c2, n1, n2});
    }
  };
  for (size_t s = 0, e; s < edges.size(); s = e) {
    for (e = s + 1; e < edges.size() && edges[e].key == edges[s].key;) ++e;
    if (e - s <= kMaxFanPairs) {
      for (size_t i = s; i < e; ++i)
        for (size_t j = i + 1; j < e; ++j) join(edges[i].corner, edges[j].corner);
    } else {
      for (size_t i = s; i + 1 < e; ++i) join(edges[i].corner, edges[i + 1].corner);
    }
  }
  return joins;
}

// One thread's work space for a frame's groups of corners.
struct Groups {
  std::vector<uint32_t> of;   // per corner: its group in the frame, numbered from 0
  std::vector<float> normal;  // per triangle: its unit normal, or zeros without area
  std::vector<double> sum;    // per group: the weighted sum of its normals
  uint32_t count = 0;
};

uint32_t find_root(std::vector<uint32_t>& up, uint32_t c) {
  while (up[c] != c) {
    up[c] = up[up[c]];
    c = up[c];
  }
  return c;
}

// Sorts the corners of frame `pos` (x, y, z per point) into groups:
// corners at one point joined through edges that are smooth in this frame.
// Every corner's group is the smallest corner of it, renumbered in
// corner order.
void find_groups(const Topology& topo, const float* pos, double min_cos, Groups* g) {
  const size_t corners = topo.corner_point.size();
  g->normal.resize(corners);
  for (size_t t = 0; t < corners / 3; ++t) {
    const float* a = pos + 3 * size_t{topo.corner_point[3 * t]};
    const float* b = pos + 3 * size_t{topo.corner_point[3 * t + 1]};
    const float* c = pos + 3 * size_t{topo.corner_point[3 * t + 2]};
    Triangle tri;
    std::memcpy(tri.c, a, 3 * sizeof(float));
    std::memcpy(tri.c + 3, b, 3 * sizeof(float));
    std::memcpy(tri.c + 6, c, 3 * sizeof(float));
    double n[3];
    face_normal(tri, n);
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const bool flat = length > 0 && std::isfinite(length);
    for (int k = 0; k < 3; ++k) g->normal[3 * t + k] = flat ? static_cast<float>(n[k] / length) : 0;
  }
  std::vector<uint32_t>& up = g->of;
  up.resize(corners);
  for (uint32_t c = 0; c < corners; ++c) up[c] = c;
  auto unite = [&](uint32_t x, uint32_t y) {
    x = find_root(up, x);
    y = find_root(up, y);
    if (x != y) up[std::max(x, y)] = std::min(x, y);
  };
  for (const Join& j : topo.joins) {
    const float* n1 = &g->normal[3 * size_t{j.u1 / 3}];
    const float* n2 = &g->normal[3 * size_t{j.u2 / 3}];
    const double dot = double{n1[0]} * n2[0] + double{n1[1]} * n2[1] + double{n1[2]} * n2[2];
    // Zeros (no area) give 0, below every threshold: a crease.
    if (dot > min_cos) {
      unite(j.u1, j.u2);
      unite(j.v1, j.v2);
    }
  }
  // A corner's parent is a smaller corner, so in order each one can take
  // its parent's root, then the roots (the smallest corner of each group)
  // their numbers, and every other corner its root's, known by then.
  for (uint32_t c = 0; c < corners; ++c) up[c] = up[up[c]];
  g->count = 0;
  for (uint32_t c = 0; c < corners; ++c) up[c] = up[c] == c ? g->count++ : up[up[c]];
}

// The angle-weighted mean normal of every group of frame `pos`, after
// find_groups(), into g->sum (not yet of unit length).
void sum_normals(const Topology& topo, const float* pos, Groups* g) {
  g->sum.assign(3 * size_t{g->count}, 0.0);
  for (size_t t = 0; t < topo.corner_point.size() / 3; ++t) {
    const float* n = &g->normal[3 * t];
    if (n[0] == 0 && n[1] == 0 && n[2] == 0) continue;
    const float* p[3];
    for (int k = 0; k < 3; ++k) p[k] = pos + 3 * size_t{topo.corner_point[3 * t + k]};
    for (int k = 0; k < 3; ++k) {
      const float* o = p[k];
      const float* a = p[(k + 1) % 3];
      const float* b = p[(k + 2) % 3];
      double e1[3], e2[3];
      for (int i = 0; i < 3; ++i) {
        e1[i] = double{a[i]} - o[i];
        e2[i] = double{b[i]} - o[i];
      }
      const double cx = e1[1] * e2[2] - e1[2] * e2[1];
      const double cy = e1[2] * e2[0] - e1[0] * e2[2];
      const double cz = e1[0] * e2[1] - e1[1] * e2[0];
      const double angle = std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz),
                                      e1[0] * e2[0] + e1[1] * e2[1] + e1[2] * e2[2]);
      double* s = &g->sum[3 * size_t{g->of[3 * t + k]}];
      for (int i = 0; i < 3; ++i) s[i] += angle * n[i];
    }
  }
}

void unit(const double* s, float* out) {
  const double length = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
  if (!(length > 0) || !std::isfinite(length)) {
    std::memcpy(out, kNoNormal, sizeof kNoNormal);
    return;
  }
  for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(s[i] / length);
}

int thread_count(int threads) { return threads > 0 ? threads : std::max(1, os::usable_cpus()); }

}  // namespace

struct SharedMeshBuilder::State {
  size_t corners = 0;
  std::vector<uint32_t>
      class_of;                 // per corner: its class, corners at one point in every frame so far
  std::vector<uint32_t> first;  // per class: its first corner
  std::vector<uint32_t> parent;  // per class: the class it split from (itself, from frame 0)
  std::vector<std::vector<float>> positions;  // per frame: x, y, z of each class there was then
};

SharedMeshBuilder::SharedMeshBuilder(size_t triangles) : s_(new State) {
  s_->corners = 3 * triangles;
  s_->class_of.resize(s_->corners);
}

SharedMeshBuilder::~SharedMeshBuilder() = default;

void SharedMeshBuilder::add_frame(const std::vector<Triangle>& frame) {
  State& s = *s_;
  auto at = [&](uint32_t c) { return &frame[c / 3].c[3 * (c % 3)]; };
  const uint32_t corners = static_cast<uint32_t>(s.corners);
  if (s.positions.empty()) {
    // The points of frame 0, by their coordinates, in an open table.
    size_t size = 16;
    while (size < 2 * s.corners) size *= 2;
    std::vector<uint32_t> table(size, kNone);
    for (uint32_t c = 0; c < corners; ++c) {
      size_t h = point_hash(at(c)) & (size - 1);
      while (table[h] != kNone && !same_point(at(s.first[table[h]]), at(c)))
        h = (h + 1) & (size - 1);
      if (table[h] == kNone) {
        table[h] = static_cast<uint32_t>(s.first.size());
        s.first.push_back(c);
        s.parent.push_back(table[h]);
      }
      s.class_of[c] = table[h];
    }
  } else {
    // A class stays whole where its corners still share the first one's
    // coordinates, which they almost always do; the others split off.
    std::unordered_map<SplitKey, uint32_t, SplitHash> splits;
    for (uint32_t c = 0; c < corners; ++c) {
      const uint32_t k = s.class_of[c];
      const float* p = at(c);
      if (same_point(p, at(s.first[k]))) continue;
      const SplitKey key{k, bits_of(p[0]), bits_of(p[1]), bits_of(p[2])};
      const auto found = splits.emplace(key, static_cast<uint32_t>(s.first.size()));
      if (found.second) {
        s.first.push_back(c);
        s.parent.push_back(k);
      }
      s.class_of[c] = found.first->second;
    }
  }
  std::vector<float> pos(3 * s.first.size());
  for (size_t k = 0; k < s.first.size(); ++k)
    std::memcpy(&pos[3 * k], at(s.first[k]), 3 * sizeof(float));
  s.positions.push_back(std::move(pos));
}

SharedMesh SharedMeshBuilder::finish(int threads, bool keep_points) {
  State& s = *s_;
  threads = thread_count(threads);
  const size_t classes = s.first.size();
  SharedMesh mesh;

  // The points: the classes of the triangles that are not one point in
  // every frame, numbered in order of their first corner there.
  std::vector<uint32_t> point_of_class(classes, kNone);
  Topology topo;
  for (size_t c = 0; c < s.corners; c += 3) {
    const uint32_t* k = &s.class_of[c];
    if (!keep_points && k[0] == k[1] && k[1] == k[2]) {
      ++mesh.unseen;
      continue;
    }
    for (int i = 0; i < 3; ++i) {
      if (point_of_class[k[i]] == kNone) point_of_class[k[i]] = mesh.points++;
      topo.corner_point.push_back(point_of_class[k[i]]);
    }
  }
  // Every frame's coordinates by point; a class born later has, in the
  // frames before, the coordinates of the class it split from (born before
  // it, so already filled).
  for (std::vector<float>& pos : s.positions) {
    const size_t known = pos.size() / 3;
    pos.resize(3 * classes);
    for (size_t k = known; k < classes; ++k)
      std::memcpy(&pos[3 * k], &pos[3 * size_t{s.parent[k]}], 3 * sizeof(float));
    std::vector<float> by_point(3 * size_t{mesh.points});
    for (size_t k = 0; k < classes; ++k) {
      if (point_of_class[k] != kNone)
        std::memcpy(&by_point[3 * size_t{point_of_class[k]}], &pos[3 * k], 3 * sizeof(float));
    }
    mesh.positions.push_back(std::move(by_point));
    std::vector<float>().swap(pos);
  }
  s_.reset();
  topo.joins = find_joins(topo.corner_point);

  const double min_cos = std::cos(kCreaseDegrees * kPi / 180);
  const size_t corners = topo.corner_point.size();
  const size_t frames = mesh.positions.size();
  // Each thread's work space is some 40 bytes a triangle.
  threads = std::min(threads, kMaxThreads);
  std::vector<Groups> work(static_cast<size_t>(std::min<size_t>(threads, frames)));

  // The vertices: corners at one point that are in one group in every
  // frame, found frame by frame as the points were. The groups of a batch
  // of frames are found in parallel, then taken in order.
  std::vector<uint32_t> vertex_of(topo.corner_point);  // at first, one class per point
  std::vector<uint32_t> first(mesh.points, kNone);
  for (uint32_t c = 0; c < corners; ++c) {
    if (first[vertex_of[c]] == kNone) first[vertex_of[c]] = c;
  }
  for (size_t batch = 0; batch < frames; batch += work.size()) {
    const size_t n = std::min(work.size(), frames - batch);
    run_frames(n, threads, [&](size_t i, int) {
      find_groups(topo, mesh.positions[batch + i].data(), min_cos, &work[i]);
      return true;
    });
    for (size_t i = 0; i < n; ++i) {
      const std::vector<uint32_t>& group = work[i].of;
      std::unordered_map<SplitKey, uint32_t, SplitHash> splits;
      for (uint32_t c = 0; c < corners; ++c) {
        const uint32_t k = vertex_of[c];
        if (group[c] == group[first[k]]) continue;
        const auto found =
            splits.emplace(SplitKey{k, group[c], 0, 0}, static_cast<uint32_t>(first.size()));
        if (found.second) first.push_back(c);
        vertex_of[c] = found.first->second;
      }
    }
  }
  // Numbered in order of their first corner.
  std::vector<uint32_t> number(first.size(), kNone);
  std::vector<uint32_t> first_corner;
  mesh.indices.resize(corners);
  for (uint32_t c = 0; c < corners; ++c) {
    uint32_t& v = number[vertex_of[c]];
    if (v == kNone) {
      v = static_cast<uint32_t>(mesh.point_of.size());
      mesh.point_of.push_back(topo.corner_point[c]);
      first_corner.push_back(c);
    }
    mesh.indices[c] = v;
  }

  mesh.normals.resize(frames);
  run_frames(frames, threads, [&](size_t f, int worker) {
    Groups& g = work[static_cast<size_t>(worker)];
    const float* pos = mesh.positions[f].data();
    find_groups(topo, pos, min_cos, &g);
    sum_normals(topo, pos, &g);
    std::vector<float>& out = mesh.normals[f];
    out.resize(3 * mesh.vertices());
    for (size_t v = 0; v < mesh.vertices(); ++v)
      unit(&g.sum[3 * size_t{g.of[first_corner[v]]}], &out[3 * v]);
    return true;
  });
  return mesh;
}

SharedMesh share_vertices(const std::vector<const std::vector<Triangle>*>& frames, int threads) {
  SharedMeshBuilder builder(frames.empty() ? 0 : frames[0]->size());
  for (const std::vector<Triangle>* f : frames) builder.add_frame(*f);
  return builder.finish(threads);
}

SharedMesh share_vertices(const std::vector<Triangle>& object) {
  SharedMeshBuilder builder(object.size());
  builder.add_frame(object);
  return builder.finish(1, true);
}

}  // namespace tweenoid
