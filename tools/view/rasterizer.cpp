#include "view/rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tweenoid {
namespace {

constexpr int kSubpixelBits = 8;
constexpr int64_t kSubpixel = int64_t{1} << kSubpixelBits;
constexpr int64_t kHalfPixel = kSubpixel / 2;
// Vertices beyond this many pixels from the picture are not snapped: the
// edge function products must stay inside int64.
constexpr double kScreenLimit = double{1 << 20};

struct Projected {
  ScreenPoint p[3];
};

bool project_triangle(const Camera& camera, const Triangle& t, Projected* out) {
  for (int v = 0; v < 3; ++v) {
    if (!project(camera, t.c + 3 * v, &out->p[v])) return false;
    if (!(std::fabs(out->p[v].x) < kScreenLimit && std::fabs(out->p[v].y) < kScreenLimit))
      return false;
  }
  return true;
}

// Diffuse level of the face for a light at the eye, in [0, 1].
double light_level(const Camera& camera, const Triangle& t) {
  double n[3], to_eye[3];
  face_normal(t, n);
  for (int k = 0; k < 3; ++k)
    to_eye[k] = camera.eye[k] - (static_cast<double>(t.c[k]) + t.c[3 + k] + t.c[6 + k]) / 3.0;
  const double nl = n[0] * to_eye[0] + n[1] * to_eye[1] + n[2] * to_eye[2];
  const double nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
  const double ll = to_eye[0] * to_eye[0] + to_eye[1] * to_eye[1] + to_eye[2] * to_eye[2];
  return std::fabs(nl) / std::sqrt(nn * ll);
}

int64_t snap(double v) { return static_cast<int64_t>(std::llround(v * kSubpixel)); }

// A projected triangle snapped to the subpixel grid and wound so that its
// area is positive (either winding: both faces are drawn), with the depth
// of each vertex.
struct Snapped {
  int64_t x[3], y[3];
  double d[3];
};

// Returns false for a triangle seen edge-on.
bool snap_triangle(const Projected& tri, Snapped* out) {
  int64_t X[3], Y[3];
  for (int v = 0; v < 3; ++v) {
    X[v] = snap(tri.p[v].x);
    Y[v] = snap(tri.p[v].y);
  }
  const int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area == 0) return false;
  int order[3] = {0, 1, 2};
  if (area < 0) std::swap(order[1], order[2]);
  for (int v = 0; v < 3; ++v) {
    out->x[v] = X[order[v]];
    out->y[v] = Y[order[v]];
    out->d[v] = tri.p[order[v]].depth;
  }
  return true;
}

// The pixels whose centres may lie inside: the triangle's box, clipped to
// the picture.
struct PixelBox {
  int64_t x0, x1, y0, y1;
  bool empty() const { return x0 > x1 || y0 > y1; }
};

PixelBox pixel_box(const Snapped& t, int w, int h) {
  // Pixel (i, j) has its centre at (i * kSubpixel + kHalfPixel, ...).
  auto first_pixel = [](int64_t lo) {  // ceil((lo - half) / kSubpixel)
    const int64_t n = lo - kHalfPixel + kSubpixel - 1;
    return n >= 0 ? n / kSubpixel : -((-n + kSubpixel - 1) / kSubpixel);
  };
  auto last_pixel = [](int64_t hi) {  // floor((hi - half) / kSubpixel)
    const int64_t n = hi - kHalfPixel;
    return n >= 0 ? n / kSubpixel : -((-n + kSubpixel - 1) / kSubpixel);
  };
  const int64_t min_x = std::min({t.x[0], t.x[1], t.x[2]}),
                max_x = std::max({t.x[0], t.x[1], t.x[2]});
  const int64_t min_y = std::min({t.y[0], t.y[1], t.y[2]}),
                max_y = std::max({t.y[0], t.y[1], t.y[2]});
  return PixelBox{
      std::max<int64_t>(0, first_pixel(min_x)), std::min<int64_t>(w - 1, last_pixel(max_x)),
      std::max<int64_t>(0, first_pixel(min_y)), std::min<int64_t>(h - 1, last_pixel(max_y))};
}

// The three edge functions over the box: their values at its first pixel
// centre and their steps to the next pixel and row. Edge k runs from
// vertex k+1 to k+2; its function is positive inside. An edge owns the
// centres exactly on it when it runs downwards, or leftwards when level:
// the same edge of the neighbour runs the other way, so exactly one of the
// two owns them.
struct EdgeWalk {
  int64_t step_x[3], step_y[3], row_start[3];
};

EdgeWalk edge_walk(const Snapped& t, const PixelBox& box) {
  EdgeWalk e;
  const int64_t cx = box.x0 * kSubpixel + kHalfPixel, cy = box.y0 * kSubpixel + kHalfPixel;
  for (int k = 0; k < 3; ++k) {
    const int a = (k + 1) % 3, b = (k + 2) % 3;
    const int64_t dx = t.x[b] - t.x[a], dy = t.y[b] - t.y[a];
    const bool owns = dy > 0 || (dy == 0 && dx < 0);
    e.step_x[k] = -dy * kSubpixel;
    e.step_y[k] = dx * kSubpixel;
    e.row_start[k] = dx * (cy - t.y[a]) - dy * (cx - t.x[a]) - (owns ? 0 : 1);
  }
  return e;
}

// The depth plane through the snapped vertices, in pixel units: its value
// at the box's first pixel centre and its steps.
struct DepthPlane {
  double first, ddx, ddy;
};

DepthPlane depth_plane(const Snapped& t, const PixelBox& box) {
  const double s = 1.0 / kSubpixel;
  const double fx1 = (t.x[1] - t.x[0]) * s, fy1 = (t.y[1] - t.y[0]) * s;
  const double fx2 = (t.x[2] - t.x[0]) * s, fy2 = (t.y[2] - t.y[0]) * s;
  const double farea = fx1 * fy2 - fy1 * fx2;
  DepthPlane p;
  p.ddx = ((t.d[1] - t.d[0]) * fy2 - (t.d[2] - t.d[0]) * fy1) / farea;
  p.ddy = ((t.d[2] - t.d[0]) * fx1 - (t.d[1] - t.d[0]) * fx2) / farea;
  p.first = t.d[0] + p.ddx * ((box.x0 + 0.5) - t.x[0] * s) + p.ddy * ((box.y0 + 0.5) - t.y[0] * s);
  return p;
}

// Fills one triangle with `shade` where it is nearer than what is drawn.
void fill(const Projected& tri, uint8_t shade, RenderTarget* target) {
  const int w = target->image.width, h = target->image.height;
  Snapped t;
  if (!snap_triangle(tri, &t)) return;  // seen edge-on
  const PixelBox box = pixel_box(t, w, h);
  if (box.empty()) return;
  EdgeWalk e = edge_walk(t, box);
  const DepthPlane plane = depth_plane(t, box);
  double depth_row = plane.first;
  for (int64_t j = box.y0; j <= box.y1; ++j) {
    int64_t e0 = e.row_start[0], e1 = e.row_start[1], e2 = e.row_start[2];
    double depth = depth_row;
    uint8_t* pixels = target->image.row(static_cast<int>(j));
    float* zbuf = target->depth.data() + j * w;
    for (int64_t i = box.x0; i <= box.x1; ++i) {
      if ((e0 | e1 | e2) >= 0 && depth > zbuf[i]) {
        zbuf[i] = static_cast<float>(depth);
        pixels[i] = shade;
      }
      e0 += e.step_x[0];
      e1 += e.step_x[1];
      e2 += e.step_x[2];
      depth += plane.ddx;
    }
    e.row_start[0] += e.step_y[0];
    e.row_start[1] += e.step_y[1];
    e.row_start[2] += e.step_y[2];
    depth_row += plane.ddy;
  }
}

// Draws the edge from a to b where it is not hidden: one point per pixel
// step along the longer axis, so consecutive points are 8-neighbours.
void draw_edge(const ScreenPoint& a, const ScreenPoint& b, RenderTarget* target) {
  const int w = target->image.width, h = target->image.height;
  const double dx = b.x - a.x, dy = b.y - a.y, dd = b.depth - a.depth;
  const int steps =
      std::max(1, static_cast<int>(std::ceil(std::max(std::fabs(dx), std::fabs(dy)))));
  for (int n = 0; n <= steps; ++n) {
    const double t = static_cast<double>(n) / steps;
    const double fx = std::floor(a.x + dx * t), fy = std::floor(a.y + dy * t);
    if (fx < 0 || fy < 0 || fx >= w || fy >= h) continue;
    const size_t at = static_cast<size_t>(fy) * w + static_cast<size_t>(fx);
    if ((a.depth + dd * t) * (1.0 + kWireDepthSlack) >= target->depth[at])
      target->image.pixels[at] = kWireIndex;
  }
}

}  // namespace

void render(const Camera& camera, const std::vector<Triangle>& triangles, bool wire,
            RenderTarget* target) {
  target->image.reset(camera.width, camera.height, kBackgroundIndex);
  target->depth.assign(static_cast<size_t>(camera.width) * camera.height, 0.0f);
  if (camera.empty) return;
  Projected tri;
  for (const Triangle& t : triangles) {
    if (!drawable(t) || !project_triangle(camera, t, &tri)) continue;
    fill(tri, shade_index(light_level(camera, t)), target);
  }
  if (!wire) return;
  for (const Triangle& t : triangles) {
    if (!drawable(t) || !project_triangle(camera, t, &tri)) continue;
    for (int k = 0; k < 3; ++k) draw_edge(tri.p[k], tri.p[(k + 1) % 3], target);
  }
}

}  // namespace tweenoid
