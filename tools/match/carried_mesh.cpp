#include "match/carried_mesh.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "companion/parallel_for.h"
#include "match/welded_mesh.h"

namespace tweenoid {

namespace {

constexpr uint32_t kNone = UINT32_MAX;

// Points, edges or triangles per range handed to a worker.
constexpr size_t kPerRange = 512;

// The tolerances as parts of the size of the surfaces (half their largest
// extent, 1 for an object normalized to -1..1): kept images lie within
// kReach + kSpacing / sqrt(3), under 0.011, of the surface. The reach is
// more than the chord tolerance: the middle of a flat triangle whose
// corners and edges' middles lie on a sphere is 4/3 as far inside it as
// its edges' middles.
constexpr double kChord = 0.004;
constexpr double kReach = 0.006;
constexpr double kSpacing = 0.008;
constexpr double kLongest = 0.25;
constexpr double kShortest = 0.0005;
constexpr int kRounds = 24;
// The cutting makes at most this many times the triangles it is given, or
// kLeastRoom more where that is more: where the carrying stretches a
// region without bound (points of the target near the centre of a ring of
// the source, all nearly as far from the whole ring), the triangles there
// collapse rather than multiply.
constexpr size_t kMostGrowth = 4;
constexpr size_t kLeastRoom = 65536;
// An edge whose image is this many times as long as itself (in parts of
// the two sizes) spans a jump of the carrying, which no cutting closes.
constexpr double kTearStretch = 8;

using Vec = std::array<double, 3>;

Vec vec(const Point& p) { return {p.x, p.y, p.z}; }

Point point(const double v[3]) {
  return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

double distance(const Vec& a, const Vec& b) {
  const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// The float nearest the midpoint: the double sum of two floats is exact
// (or rounds alike for either order), so the midpoint is symmetric.
float middle(float a, float b) { return static_cast<float>((double{a} + double{b}) * 0.5); }

Point middle(const Point& a, const Point& b) {
  return {middle(a.x, b.x), middle(a.y, b.y), middle(a.z, b.z)};
}

struct Edge {
  uint32_t a, b;                // its ends, a <= b
  uint32_t mid_vertex = kNone;  // the point at its middle, once cut
  Point mid_image;              // the middle carried
  float image_length = 0;
  bool mid_fell_back = false;
  bool passes = false;  // the middle of its image is within the chord tolerance
  bool cut = false;     // to be cut in the next round
};

// The edges of the triangles, each once whatever its direction, found by
// their ends: open addressing with linear probing, at most half full.
class EdgeTable {
 public:
  // Room for `count` edges without growing.
  void reserve(size_t count) {
    edges.reserve(count);
    size_t size = 64;
    while (size < 2 * count) size *= 2;
    if (size > slots_.size()) {
      slots_.assign(size, kNone);
      rehash();
    }
  }

  // The number of the edge between points a and b, added if new (then
  // `*added` is set).
  uint32_t find_or_add(uint32_t a, uint32_t b, bool* added) {
    if (a > b) std::swap(a, b);
    if (2 * (edges.size() + 1) > slots_.size()) grow();
    const uint64_t key = uint64_t{a} << 32 | b;
    for (size_t s = hash(key) & (slots_.size() - 1);; s = (s + 1) & (slots_.size() - 1)) {
      const uint32_t e = slots_[s];
      if (e == kNone) {
        slots_[s] = static_cast<uint32_t>(edges.size());
        Edge edge{};
        edge.a = a;
        edge.b = b;
        edges.push_back(edge);
        *added = true;
        return slots_[s];
      }
      if (edges[e].a == a && edges[e].b == b) {
        *added = false;
        return e;
      }
    }
  }

  std::vector<Edge> edges;

 private:
  static uint64_t hash(uint64_t k) {
    k *= 0x9E3779B97F4A7C15u;
    k ^= k >> 29;
    k *= 0xBF58476D1CE4E5B9u;
    return k ^ (k >> 32);
  }

  void grow() {
    slots_.assign(std::max<size_t>(64, 2 * slots_.size()), kNone);
    rehash();
  }

  void rehash() {
    for (uint32_t e = 0; e < edges.size(); ++e) {
      const uint64_t key = uint64_t{edges[e].a} << 32 | edges[e].b;
      size_t s = hash(key) & (slots_.size() - 1);
      while (slots_[s] != kNone) s = (s + 1) & (slots_.size() - 1);
      slots_[s] = e;
    }
  }

  std::vector<uint32_t> slots_;
};

struct Corners {
  uint32_t v[3];
};

class Carrier {
 public:
  Carrier(const PointMap& carrier, const TargetSurface& other, const CarryTolerances& tol,
          int workers)
      : carrier_(carrier), other_(other), tol_(tol), workers_(workers) {}

  CarriedMesh run(const std::vector<Triangle>& triangles, CarrySummary* summary) {
    const size_t n = triangles.size();
    most_ = std::min(tol_.max_triangles, std::max(kMostGrowth * n, n + kLeastRoom));
    start(triangles);
    for (int round = 0;; ++round) {
      evaluate_new_edges();
      check_new_triangles();
      if (round == tol_.rounds || !cut_round()) break;
    }
    CarriedMesh out = finish();
    summary->points = points_.size();
    summary->fallbacks = static_cast<uint64_t>(std::count(fell_back_.begin(), fell_back_.end(), 1));
    summary->triangles = triangles_.size();
    summary->collapsed =
        static_cast<uint64_t>(std::count(out.collapsed.begin(), out.collapsed.end(), 1));
    return out;
  }

 private:
  // What is known of a triangle's image.
  enum State : unsigned char { kUnknown, kKept, kLeaves };

  bool normals_wanted() const { return carrier_.uses_normals(); }

  // The input welded, every point carried, the triangles' edges listed.
  void start(const std::vector<Triangle>& triangles) {
    WeldedMesh mesh = weld(triangles);
    if (normals_wanted()) normals_ = point_normals(mesh);
    points_ = std::move(mesh.points);
    const size_t n = points_.size();
    images_.resize(n);
    fell_back_.assign(n, 0);
    // Points in first-use order mostly follow one another over the
    // surface: each but a range's first is carried near its predecessor's
    // image.
    parallel_for(n, workers_, kPerRange, [&](size_t begin, size_t end) {
      const Normal none;
      for (size_t i = begin; i < end; ++i) {
        carry(points_[i], normals_wanted() ? normals_[i] : none,
              i > begin ? &images_[i - 1] : nullptr, &images_[i], &fell_back_[i]);
      }
    });
    const size_t count = triangles.size();
    triangles_.resize(count);
    triangle_edges_.resize(count);
    longest_.resize(count);
    state_.assign(count, kUnknown);
    wants_cut_.assign(count, 0);
    // A closed surface has half as many edges again as triangles.
    table_.reserve(count + count / 2 + 16);
    for (size_t t = 0; t < count; ++t) {
      for (int k = 0; k < 3; ++k) triangles_[t].v[k] = mesh.corners[3 * t + k];
      longest_[t] = longest_edge(triangles_[t]);
      list_edges(t);
    }
  }

  // Carries p; `near`, if not null, is the image of a point next to it.
  void carry(const Point& p, const Normal& normal, const Point* near, Point* image,
             unsigned char* fell_back) const {
    const double at[3] = {p.x, p.y, p.z};
    const double n[3] = {normal.x, normal.y, normal.z};
    double out[3];
    if (near) {
      const double close[3] = {near->x, near->y, near->z};
      *fell_back = carrier_.carry(at, n, close, out);
    } else {
      *fell_back = carrier_.carry(at, n, nullptr, out);
    }
    *image = point(out);
  }

  // Finds or adds the edges of triangle t; new ones wait to be evaluated.
  void list_edges(size_t t) {
    for (int k = 0; k < 3; ++k) {
      bool added = false;
      const uint32_t e =
          table_.find_or_add(triangles_[t].v[k], triangles_[t].v[(k + 1) % 3], &added);
      triangle_edges_[t].v[k] = e;
      if (added) new_edges_.push_back(e);
    }
  }

  // The middle of every new edge carried, and whether it passes or is cut.
  void evaluate_new_edges() {
    parallel_for(new_edges_.size(), workers_, kPerRange, [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) evaluate(&table_.edges[new_edges_[i]]);
    });
    new_edges_.clear();
  }

  void evaluate(Edge* e) const {
    const Point& a = points_[e->a];
    const Point& b = points_[e->b];
    unsigned char fell_back = 0;
    carry(middle(a, b), middle_normal(*e), &images_[e->a], &e->mid_image, &fell_back);
    e->mid_fell_back = fell_back;
    const Vec ia = vec(images_[e->a]), ib = vec(images_[e->b]);
    const Vec chord_middle = {(ia[0] + ib[0]) / 2, (ia[1] + ib[1]) / 2, (ia[2] + ib[2]) / 2};
    const double off = distance(chord_middle, vec(e->mid_image));
    const double image_length = distance(ia, ib);
    const double own_length = distance(vec(a), vec(b));
    e->image_length = static_cast<float>(image_length);
    e->passes = off <= tol_.chord;
    e->cut = (!e->passes || image_length > tol_.longest) && own_length > tol_.shortest &&
             image_length <= tol_.tear_stretch * own_length;
  }

  // The normal at the middle of an edge, for the normal method: the mean
  // of its ends' directions.
  Normal middle_normal(const Edge& e) const {
    if (!normals_wanted()) return Normal();
    const Normal& a = normals_[e.a];
    const Normal& b = normals_[e.b];
    const double la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    const double lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    Normal m;
    if (la > 0 && std::isfinite(la)) m.x += a.x / la, m.y += a.y / la, m.z += a.z / la;
    if (lb > 0 && std::isfinite(lb)) m.x += b.x / lb, m.y += b.y / lb, m.z += b.z / lb;
    return m;
  }

  // Whether the image of every triangle not yet looked at lies on the
  // other surface. One whose edges pass but whose inside strays (the
  // surface bulges between its edges) asks for its longest edge to be cut.
  void check_new_triangles() {
    parallel_for(triangles_.size(), workers_, kPerRange, [&](size_t begin, size_t end) {
      for (size_t t = begin; t < end; ++t) {
        if (state_[t] != kUnknown) continue;
        bool inside_strays = false;
        state_[t] = check(t, &inside_strays) ? kKept : kLeaves;
        const Corners& c = triangles_[t];
        wants_cut_[t] =
            inside_strays && length(c.v[longest_[t]], c.v[(longest_[t] + 1) % 3]) > tol_.shortest;
      }
    });
  }

  // Whether the image of triangle t is shown to lie on the other surface:
  // every edge passes, and an image with an edge longer than 2 spacing has
  // every point of a grid on it (spacing apart at most) within reach.
  bool check(size_t t, bool* inside_strays) const {
    double longest = 0;
    for (int k = 0; k < 3; ++k) {
      const Edge& e = table_.edges[triangle_edges_[t].v[k]];
      if (!e.passes) return false;
      longest = std::max(longest, double{e.image_length});
    }
    if (longest > tol_.longest) return false;
    if (longest <= 2 * tol_.spacing) return true;
    // (An image longer than `longest` is never looked at, so n is at most
    // longest / spacing, 32: at most 561 points.)
    if (!(tol_.spacing > 0)) return false;
    const int n = static_cast<int>(std::ceil(longest / tol_.spacing));
    const Vec a = vec(images_[triangles_[t].v[0]]), b = vec(images_[triangles_[t].v[1]]),
              c = vec(images_[triangles_[t].v[2]]);
    if (!other_.grid_within(a.data(), b.data(), c.data(), n, tol_.reach)) {
      *inside_strays = true;
      return false;
    }
    return true;
  }

  // How many triangles triangle t becomes: one more for each cut edge.
  size_t pieces(size_t t) const {
    size_t n = 1;
    for (int k = 0; k < 3; ++k) n += table_.edges[triangle_edges_[t].v[k]].cut;
    return n;
  }

  // Cuts every edge marked so, and the longest edge of every triangle with
  // a cut edge or a straying inside (as longest-edge bisection does, so
  // that the triangles keep their shape instead of fanning into slivers),
  // and splits the triangles that have a cut edge. Returns false, changing
  // nothing, when there is none or the triangles would be too many.
  bool cut_round() {
    for (bool more = true; more;) {
      more = false;
      for (size_t t = 0; t < triangles_.size(); ++t) {
        Edge& longest = table_.edges[triangle_edges_[t].v[longest_[t]]];
        if (longest.cut || (pieces(t) == 1 && !wants_cut_[t])) continue;
        longest.cut = true;
        more = true;
      }
    }
    size_t after = 0;
    for (size_t t = 0; t < triangles_.size(); ++t) after += pieces(t);
    const bool cutting = after > triangles_.size() && after <= most_;
    if (cutting) {
      std::vector<Corners> old_triangles, old_edges;
      std::vector<unsigned char> old_longest, old_state;
      old_triangles.swap(triangles_);
      old_edges.swap(triangle_edges_);
      old_longest.swap(longest_);
      old_state.swap(state_);
      triangles_.reserve(after);
      triangle_edges_.reserve(after);
      longest_.reserve(after);
      state_.reserve(after);
      for (size_t t = 0; t < old_triangles.size(); ++t) {
        uint32_t mid[3];
        int cuts = 0;
        for (int k = 0; k < 3; ++k) {
          Edge& e = table_.edges[old_edges[t].v[k]];
          mid[k] = e.cut ? middle_vertex(&e) : kNone;
          cuts += e.cut;
        }
        if (cuts == 0) {
          // Whole: as it was.
          triangles_.push_back(old_triangles[t]);
          triangle_edges_.push_back(old_edges[t]);
          longest_.push_back(old_longest[t]);
          state_.push_back(old_state[t]);
        } else {
          split(old_triangles[t], mid, cuts, old_longest[t]);
        }
      }
    }
    for (Edge& e : table_.edges) e.cut = false;
    wants_cut_.assign(triangles_.size(), 0);
    return cutting;
  }

  // The point at the middle of a cut edge, made once for all its triangles.
  uint32_t middle_vertex(Edge* e) {
    if (e->mid_vertex == kNone) {
      e->mid_vertex = static_cast<uint32_t>(points_.size());
      if (normals_wanted()) normals_.push_back(middle_normal(*e));
      points_.push_back(middle(points_[e->a], points_[e->b]));
      images_.push_back(e->mid_image);
      fell_back_.push_back(e->mid_fell_back);
    }
    return e->mid_vertex;
  }

  // Adds the triangle a b c, new: its image still to be looked at.
  void add(uint32_t a, uint32_t b, uint32_t c) {
    triangles_.push_back({{a, b, c}});
    triangle_edges_.emplace_back();
    longest_.push_back(longest_edge(triangles_.back()));
    state_.push_back(kUnknown);
    list_edges(triangles_.size() - 1);
  }

  double length(uint32_t a, uint32_t b) const { return distance(vec(points_[a]), vec(points_[b])); }

  // The longest edge of a triangle (the first of equal ones).
  unsigned char longest_edge(const Corners& c) const {
    unsigned char k = 0;
    double most = -1;
    for (unsigned char e = 0; e < 3; ++e) {
      const double l = length(c.v[e], c.v[(e + 1) % 3]);
      if (l > most) most = l, k = e;
    }
    return k;
  }

  // Triangle c (corners v0 v1 v2, edge k from corner k to k + 1) in pieces
  // at the middles `mid` of its `cuts` cut edges (one of them its longest
  // edge, number `longest`), in its winding.
  void split(const Corners& c, const uint32_t mid[3], int cuts, int longest) {
    const uint32_t* v = c.v;
    if (cuts == 3) {
      add(v[0], mid[0], mid[2]);
      add(mid[0], v[1], mid[1]);
      add(mid[2], mid[1], v[2]);
      add(mid[0], mid[1], mid[2]);
      return;
    }
    if (cuts == 1) {
      const int k = longest;
      const uint32_t a = v[k], b = v[(k + 1) % 3], o = v[(k + 2) % 3];
      add(a, mid[k], o);
      add(mid[k], b, o);
      return;
    }
    // Two cut edges, the longest among them: k is the edge left whole,
    // from a to b, and o the corner between the cut ones. The triangle is
    // halved from the middle of its longest edge to the corner across, and
    // the half with the other cut edge halved again.
    const int k = mid[0] == kNone ? 0 : (mid[1] == kNone ? 1 : 2);
    const uint32_t a = v[k], b = v[(k + 1) % 3], o = v[(k + 2) % 3];
    const uint32_t mbo = mid[(k + 1) % 3], moa = mid[(k + 2) % 3];
    add(moa, mbo, o);
    if (longest == (k + 1) % 3) {
      add(a, b, mbo);
      add(a, mbo, moa);
    } else {
      add(a, b, moa);
      add(b, mbo, moa);
    }
  }

  // Whether an edge's image may stand for a collapsed triangle: it passes
  // and is short enough that its points lie near its middle or its ends.
  bool edge_kept(const Edge& e) const { return e.passes && e.image_length <= 2 * tol_.spacing; }

  CarriedMesh finish() {
    const size_t n = triangles_.size();
    CarriedMesh out;
    out.own.resize(n);
    out.carried.resize(n);
    out.collapsed.assign(n, 0);
    parallel_for(n, workers_, kPerRange, [&](size_t begin, size_t end) {
      for (size_t t = begin; t < end; ++t) {
        const uint32_t* v = triangles_[t].v;
        uint32_t to[3] = {v[0], v[1], v[2]};
        if (state_[t] != kKept) {
          out.collapsed[t] = 1;
          int k = 0;
          while (k < 3 && !edge_kept(table_.edges[triangle_edges_[t].v[k]])) ++k;
          if (k == 3) {
            to[1] = to[2] = v[0];
          } else {
            to[(k + 2) % 3] = v[k];
          }
        }
        for (int k = 0; k < 3; ++k) {
          const Point& p = points_[v[k]];
          const Point& q = images_[to[k]];
          float* own = &out.own[t].c[3 * k];
          float* carried = &out.carried[t].c[3 * k];
          own[0] = p.x, own[1] = p.y, own[2] = p.z;
          carried[0] = q.x, carried[1] = q.y, carried[2] = q.z;
        }
      }
    });
    return out;
  }

  const PointMap& carrier_;
  const TargetSurface& other_;
  const CarryTolerances tol_;
  const int workers_;
  size_t most_ = 0;  // triangles the cutting may make

  std::vector<Point> points_;  // on the own surface
  std::vector<Point> images_;  // each point carried
  std::vector<Normal> normals_;
  std::vector<unsigned char> fell_back_;
  std::vector<Corners> triangles_;
  std::vector<Corners> triangle_edges_;  // edge k of a triangle runs from corner k to k + 1
  std::vector<unsigned char> longest_;   // the number of each triangle's longest edge
  std::vector<unsigned char> state_;
  std::vector<unsigned char> wants_cut_;  // its inside strays and its longest edge may be cut
  EdgeTable table_;
  std::vector<uint32_t> new_edges_;
};

}  // namespace

CarryTolerances CarryTolerances::for_sizes(double own_size, double other_size,
                                           size_t max_triangles) {
  CarryTolerances t;
  t.chord = kChord * other_size;
  t.reach = kReach * other_size;
  t.spacing = kSpacing * other_size;
  t.longest = kLongest * other_size;
  t.shortest = kShortest * own_size;
  t.rounds = kRounds;
  t.tear_stretch = own_size > 0 ? kTearStretch * other_size / own_size : 0;
  t.max_triangles = max_triangles;
  return t;
}

CarriedMesh carry_mesh(const std::vector<Triangle>& triangles, const PointMap& carrier,
                       const TargetSurface& other, const CarryTolerances& tolerances, int workers,
                       CarrySummary* summary) {
  return Carrier(carrier, other, tolerances, workers).run(triangles, summary);
}

}  // namespace tweenoid
