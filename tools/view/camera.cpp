#include "view/camera.h"

#include <algorithm>
#include <cmath>

namespace tweenoid {
namespace {

constexpr double kPi = 3.14159265358979323846;
// sin² of the smallest angle a drawable triangle may have at its first
// vertex: below it the three vertices count as one line. Float coordinates
// carry about 1e-7 relative error, so a line of them shows sin² up to about
// 1e-14; a real face of that thinness would draw nothing anyway.
constexpr double kFlatSin2 = 1e-12;
// A vertex must lie at least this share of the camera distance in front of
// the eye to be projected.
constexpr double kNearShare = 1e-6;
// Least gap between the eye and the nearest box corner, as a share of the
// box's half diagonal.
constexpr double kEyeClearance = 0.1;

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

bool drawable(const Triangle& t) {
  double e1[3], e2[3], n[3];
  for (int k = 0; k < 3; ++k) {
    e1[k] = static_cast<double>(t.c[3 + k]) - t.c[k];
    e2[k] = static_cast<double>(t.c[6 + k]) - t.c[k];
  }
  face_normal(t, n);
  // |e1 × e2|² = |e1|² |e2|² sin²; both sides are 0 when vertices coincide.
  const double n2 = dot(n, n);
  return n2 > 0 && n2 > kFlatSin2 * dot(e1, e1) * dot(e2, e2);
}

void Bounds::add(const Bounds& other) {
  if (other.empty()) return;
  if (empty()) {
    *this = other;
    return;
  }
  for (int k = 0; k < 3; ++k) {
    lo[k] = std::min(lo[k], other.lo[k]);
    hi[k] = std::max(hi[k], other.hi[k]);
  }
}

void add_to_bounds(const std::vector<Triangle>& triangles, Bounds* b) {
  for (const Triangle& t : triangles) {
    if (!drawable(t)) continue;
    Bounds one;
    for (int k = 0; k < 3; ++k) {
      one.lo[k] = std::min({t.c[k], t.c[3 + k], t.c[6 + k]});
      one.hi[k] = std::max({t.c[k], t.c[3 + k], t.c[6 + k]});
    }
    b->add(one);
  }
}

Camera fit_camera(const Bounds& bounds, double azimuth_deg, double elevation_deg, int width,
                  int height) {
  Camera cam;
  cam.width = width;
  cam.height = height;
  if (bounds.empty()) return cam;
  cam.empty = false;

  const double az = azimuth_deg * kPi / 180.0;
  const double el = elevation_deg * kPi / 180.0;
  // `toward` points from the scene to the eye. `right` stays level and is
  // defined even looking straight down, where the usual "world up" cross
  // product would vanish.
  const double toward[3] = {std::cos(el) * std::sin(az), std::sin(el), std::cos(el) * std::cos(az)};
  const double right[3] = {std::cos(az), 0.0, -std::sin(az)};
  const double up[3] = {toward[1] * right[2] - toward[2] * right[1],
                        toward[2] * right[0] - toward[0] * right[2],
                        toward[0] * right[1] - toward[1] * right[0]};
  for (int k = 0; k < 3; ++k) {
    cam.right[k] = right[k];
    cam.up[k] = up[k];
    cam.forward[k] = -toward[k];
  }

  const double half_fov = kFieldOfViewDeg * kPi / 360.0;
  cam.focal = 0.5 * std::min(width, height) / std::tan(half_fov);
  const double tan_x = kFitMargin * 0.5 * width / cam.focal;
  const double tan_y = kFitMargin * 0.5 * height / cam.focal;

  double centre[3], half[3];
  for (int k = 0; k < 3; ++k) {
    centre[k] = 0.5 * (bounds.lo[k] + bounds.hi[k]);
    half[k] = 0.5 * (bounds.hi[k] - bounds.lo[k]);
  }
  // A corner at (x, y) across and z towards the eye from the centre fits
  // when |x| / (distance - z) <= tan_x, and likewise for y.
  double distance = 0;
  double nearest = 0;
  for (int corner = 0; corner < 8; ++corner) {
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = (corner >> k & 1) ? half[k] : -half[k];
    const double x = dot(d, right), y = dot(d, up), z = dot(d, toward);
    distance = std::max(distance, z + std::max(std::fabs(x) / tan_x, std::fabs(y) / tan_y));
    nearest = std::max(nearest, z);
  }
  // The corners bound the distance only through their spread across the
  // view; keep the eye outside the box even when that spread is tiny.
  const double radius = std::sqrt(dot(half, half));
  distance = std::max(distance, nearest + kEyeClearance * radius);
  cam.distance = distance;
  for (int k = 0; k < 3; ++k) cam.eye[k] = centre[k] + distance * toward[k];
  return cam;
}

bool project(const Camera& camera, const float* c, ScreenPoint* out) {
  const double d[3] = {c[0] - camera.eye[0], c[1] - camera.eye[1], c[2] - camera.eye[2]};
  const double z = dot(d, camera.forward);
  if (!(z > kNearShare * camera.distance)) return false;
  const double s = camera.focal / z;
  out->x = 0.5 * camera.width + s * dot(d, camera.right);
  out->y = 0.5 * camera.height - s * dot(d, camera.up);
  out->depth = camera.distance / z;
  return true;
}

}  // namespace tweenoid
