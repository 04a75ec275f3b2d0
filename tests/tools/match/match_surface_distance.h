// How far one surface is from another, for the matching tests: points
// spread evenly over the triangles of one surface, and each point's exact
// distance to the nearest triangle of the other.
//
// The search is a tree of boxes written here, apart from the ray library
// the program queries, so that the tests do not measure the program with
// its own search. Distances are closest_point_on_triangle's
// (tested on its own), in double precision.
#ifndef TWEENOID_TESTS_TOOLS_MATCH_MATCH_SURFACE_DISTANCE_H_
#define TWEENOID_TESTS_TOOLS_MATCH_MATCH_SURFACE_DISTANCE_H_

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "geometry/triangle_list.h"
#include "match/closest_point.h"

namespace tweenoid {
namespace testing_distance {

struct Sample {
  double p[3];
};

// Points over every triangle of `triangles`, on a grid of its barycentric
// coordinates fine enough that neighbouring points are at most `spacing`
// apart: its corners, points along its edges and inside it. A triangle
// without area gives the points of its segment.
inline std::vector<Sample> spread_points(const std::vector<Triangle>& triangles, double spacing) {
  std::vector<Sample> out;
  for (const Triangle& t : triangles) {
    const float* a = t.c;
    const float* b = t.c + 3;
    const float* c = t.c + 6;
    double longest = 0;
    const float* ends[3][2] = {{a, b}, {b, c}, {c, a}};
    for (const auto& e : ends) {
      double d2 = 0;
      for (int i = 0; i < 3; ++i) d2 += (double{e[0][i]} - e[1][i]) * (double{e[0][i]} - e[1][i]);
      longest = std::max(longest, std::sqrt(d2));
    }
    const int k = std::max(1, static_cast<int>(std::ceil(longest / spacing)));
    for (int i = 0; i <= k; ++i) {
      for (int j = 0; i + j <= k; ++j) {
        const double u = static_cast<double>(i) / k, v = static_cast<double>(j) / k;
        Sample s;
        for (int x = 0; x < 3; ++x)
          s.p[x] = a[x] + u * (double{b[x]} - a[x]) + v * (double{c[x]} - a[x]);
        out.push_back(s);
      }
    }
  }
  return out;
}

// The triangles of a surface in a tree of boxes, each box holding the
// boxes of its two halves (split at the middle of its longest side, by the
// triangles' centres) or a few triangles, searched nearest box first.
class SurfaceDistance {
 public:
  explicit SurfaceDistance(const std::vector<Triangle>& triangles) : triangles_(triangles) {
    order_.resize(triangles.size());
    for (uint32_t t = 0; t < triangles.size(); ++t) order_[t] = t;
    if (triangles.empty()) return;
    nodes_.resize(1);
    build(0, 0, static_cast<uint32_t>(triangles.size()));
  }

  // The distance from `p` to the nearest point of the surface.
  double distance(const double p[3]) const {
    double best2 = INFINITY;
    if (nodes_.empty()) return best2;
    std::vector<uint32_t> stack = {0};
    while (!stack.empty()) {
      const Node& n = nodes_[stack.back()];
      stack.pop_back();
      if (box_distance2(n, p) >= best2) continue;
      if (n.count > 0) {
        for (uint32_t i = n.first; i < n.first + n.count; ++i)
          best2 = std::min(best2, to_triangle(p, order_[i]));
        continue;
      }
      // The nearer half is looked at first: it goes on the stack last.
      const uint32_t a = n.first, b = n.first + 1;
      const bool a_nearer = box_distance2(nodes_[a], p) <= box_distance2(nodes_[b], p);
      stack.push_back(a_nearer ? b : a);
      stack.push_back(a_nearer ? a : b);
    }
    return std::sqrt(best2);
  }

  // The largest distance of `samples` from the surface.
  double farthest(const std::vector<Sample>& samples) const {
    double most = 0;
    for (const Sample& s : samples) most = std::max(most, distance(s.p));
    return most;
  }

 private:
  struct Node {
    double lo[3], hi[3];
    uint32_t first = 0;  // a leaf's first triangle in order_, or the first of two children
    uint32_t count = 0;  // triangles of a leaf; 0 for a node with children
  };
  static constexpr uint32_t kLeaf = 4;

  // Makes node `slot`, of order_[begin, end), and those below it.
  void build(uint32_t slot, uint32_t begin, uint32_t end) {
    Node n;
    for (int i = 0; i < 3; ++i) n.lo[i] = INFINITY, n.hi[i] = -INFINITY;
    double clo[3] = {INFINITY, INFINITY, INFINITY}, chi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (uint32_t k = begin; k < end; ++k) {
      const float* c = triangles_[order_[k]].c;
      for (int i = 0; i < 9; ++i) {
        n.lo[i % 3] = std::min(n.lo[i % 3], double{c[i]});
        n.hi[i % 3] = std::max(n.hi[i % 3], double{c[i]});
      }
      for (int i = 0; i < 3; ++i) {
        const double m = centre(order_[k], i);
        clo[i] = std::min(clo[i], m);
        chi[i] = std::max(chi[i], m);
      }
    }
    if (end - begin <= kLeaf) {
      n.first = begin;
      n.count = end - begin;
      nodes_[slot] = n;
      return;
    }
    int axis = 0;
    for (int i = 1; i < 3; ++i)
      if (chi[i] - clo[i] > chi[axis] - clo[axis]) axis = i;
    const double split = (clo[axis] + chi[axis]) / 2;
    uint32_t mid = begin;
    for (uint32_t k = begin; k < end; ++k)
      if (centre(order_[k], axis) < split) std::swap(order_[k], order_[mid++]);
    if (mid == begin || mid == end) mid = begin + (end - begin) / 2;  // centres at one point
    n.first = static_cast<uint32_t>(nodes_.size());
    n.count = 0;
    nodes_[slot] = n;
    nodes_.resize(nodes_.size() + 2);
    build(n.first, begin, mid);
    build(n.first + 1, mid, end);
  }

  double centre(uint32_t t, int axis) const {
    const float* c = triangles_[t].c;
    return (double{c[axis]} + c[3 + axis] + c[6 + axis]) / 3;
  }

  static double box_distance2(const Node& n, const double p[3]) {
    double d2 = 0;
    for (int i = 0; i < 3; ++i) {
      const double gap = p[i] < n.lo[i] ? n.lo[i] - p[i] : (p[i] > n.hi[i] ? p[i] - n.hi[i] : 0);
      d2 += gap * gap;
    }
    return d2;
  }

  double to_triangle(const double p[3], uint32_t t) const {
    const float* c = triangles_[t].c;
    const double a[3] = {c[0], c[1], c[2]}, b[3] = {c[3], c[4], c[5]}, d[3] = {c[6], c[7], c[8]};
    double out[3];
    return closest_point_on_triangle(p, a, b, d, out);
  }

  const std::vector<Triangle>& triangles_;
  std::vector<uint32_t> order_;
  std::vector<Node> nodes_;
};

// The farthest that a point of `from` (spread `spacing` apart) lies from
// the surface `to`: the one-sided distance of the two surfaces, to within
// about the spacing.
inline double one_sided_distance(const std::vector<Triangle>& from, const std::vector<Triangle>& to,
                                 double spacing) {
  return SurfaceDistance(to).farthest(spread_points(from, spacing));
}

}  // namespace testing_distance
}  // namespace tweenoid

#endif  // TWEENOID_TESTS_TOOLS_MATCH_MATCH_SURFACE_DISTANCE_H_
