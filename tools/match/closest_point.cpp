#include "match/closest_point.h"

namespace tweenoid {

namespace {

double dot(const double u[3], const double v[3]) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

void sub(const double u[3], const double v[3], double out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = u[i] - v[i];
}

// a + t (b - a), written so that t = 0 and t = 1 give a and b exactly.
void along(const double a[3], const double b[3], double t, double out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = t == 1 ? b[i] : a[i] + t * (b[i] - a[i]);
}

double squared_distance(const double p[3], const double q[3]) {
  double d[3];
  sub(p, q, d);
  return dot(d, d);
}

// The closest point of the segment a b to p; a segment of no length is a.
double closest_on_segment(const double p[3], const double a[3], const double b[3], double out[3]) {
  double ab[3], ap[3];
  sub(b, a, ab);
  sub(p, a, ap);
  const double length2 = dot(ab, ab);
  double t = length2 > 0 ? dot(ap, ab) / length2 : 0;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  along(a, b, t, out);
  return squared_distance(p, out);
}

double closest_on_edges(const double p[3], const double a[3], const double b[3], const double c[3],
                        double out[3]) {
  const double* ends[3][2] = {{a, b}, {b, c}, {c, a}};
  double best = -1;
  for (const auto& e : ends) {
    double q[3];
    const double d = closest_on_segment(p, e[0], e[1], q);
    if (best < 0 || d < best) {
      best = d;
      for (int i = 0; i < 3; ++i) out[i] = q[i];
    }
  }
  return best;
}

}  // namespace

// The regions of the triangle's plane in turn (corners, edges, inside), as
// in Ericson's "Real-Time Collision Detection", 5.1.5. Each division is by
// a squared edge length or the squared doubled area; where one of those is
// not positive the triangle has no area and its edges decide.
double closest_point_on_triangle(const double p[3], const double a[3], const double b[3],
                                 const double c[3], double out[3]) {
  double ab[3], ac[3], ap[3], bp[3], cp[3];
  sub(b, a, ab);
  sub(c, a, ac);
  sub(p, a, ap);
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) {
    for (int i = 0; i < 3; ++i) out[i] = a[i];
    return squared_distance(p, out);
  }
  sub(p, b, bp);
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) {
    for (int i = 0; i < 3; ++i) out[i] = b[i];
    return squared_distance(p, out);
  }
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) {
    if (!(d1 - d3 > 0)) return closest_on_edges(p, a, b, c, out);
    along(a, b, d1 / (d1 - d3), out);
    return squared_distance(p, out);
  }
  sub(p, c, cp);
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) {
    for (int i = 0; i < 3; ++i) out[i] = c[i];
    return squared_distance(p, out);
  }
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) {
    if (!(d2 - d6 > 0)) return closest_on_edges(p, a, b, c, out);
    along(a, c, d2 / (d2 - d6), out);
    return squared_distance(p, out);
  }
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) {
    const double denom = (d4 - d3) + (d5 - d6);
    if (!(denom > 0)) return closest_on_edges(p, a, b, c, out);
    along(b, c, (d4 - d3) / denom, out);
    return squared_distance(p, out);
  }
  // Inside: p less its distance along the plane's normal, which leaves
  // the coordinates along an axis-aligned plane exactly as they are.
  double n[3];
  n[0] = ab[1] * ac[2] - ab[2] * ac[1];
  n[1] = ab[2] * ac[0] - ab[0] * ac[2];
  n[2] = ab[0] * ac[1] - ab[1] * ac[0];
  const double length2 = dot(n, n);
  if (!(va + vb + vc > 0) || !(length2 > 0)) return closest_on_edges(p, a, b, c, out);
  const double s = dot(ap, n) / length2;
  for (int i = 0; i < 3; ++i) out[i] = p[i] - s * n[i];
  return squared_distance(p, out);
}

}  // namespace tweenoid
