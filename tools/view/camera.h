// The camera of tweenoid-view: which triangles can be drawn, the box they
// fill, and a perspective camera fitted once to the box of a whole
// sequence, so that the frames neither jump nor zoom from one to the next.
//
// The y axis is up. The view is given by an azimuth, turning around the y
// axis from +z towards +x, and an elevation above the x-z plane: azimuth 0,
// elevation 0 looks from +z towards −z; elevation 90 looks straight down.
// All geometry is done in double, so that any float coordinate (up to about
// 3.4e38) and any spread of them stays finite.
#ifndef TWEENOID_VIEW_CAMERA_H_
#define TWEENOID_VIEW_CAMERA_H_

#include <vector>

#include "geometry/triangle_list.h"

namespace tweenoid {

// Returns false for a triangle whose vertices coincide or lie on one line
// (within rounding), such as the origin triangles that objects of unequal
// size produce: it has no face to draw and no normal.
bool drawable(const Triangle& t);

// The axis-aligned box around the drawable triangles seen so far.
struct Bounds {
  double lo[3] = {1.0, 1.0, 1.0};
  double hi[3] = {0.0, 0.0, 0.0};  // lo > hi: empty
  bool empty() const { return lo[0] > hi[0]; }
  void add(const Bounds& other);
};

// Widens `*b` by every drawable triangle of `triangles`.
void add_to_bounds(const std::vector<Triangle>& triangles, Bounds* b);

// Vertical field of view for a square picture; a wide or tall picture
// keeps it across its shorter side.
constexpr double kFieldOfViewDeg = 30.0;
// Share of the half-width and half-height that the fitted box may fill.
constexpr double kFitMargin = 0.92;

struct Camera {
  int width = 0;
  int height = 0;
  bool empty = true;  // nothing to draw: pictures are background only
  double eye[3] = {};
  double right[3] = {}, up[3] = {}, forward[3] = {};  // forward points into the scene
  double focal = 0;                                   // pixels per unit of x / depth
  double distance = 0;  // from the eye to the box centre along `forward`
};

// The camera for pictures of `width` × `height` looking at the centre of
// `bounds` from the direction given by the angles in degrees, as near as
// lets all eight box corners (and so every triangle in the box) project
// within kFitMargin of the picture. An empty box gives an empty camera.
Camera fit_camera(const Bounds& bounds, double azimuth_deg, double elevation_deg, int width,
                  int height);

// A vertex on the picture: x to the right and y down in pixels (pixel
// (i, j) covers [i, i+1) × [j, j+1)), and depth = distance / (depth along
// `forward`), which is linear across a projected triangle and grows towards
// the eye.
struct ScreenPoint {
  double x, y, depth;
};

// Projects the vertex (c[0], c[1], c[2]). Returns false, leaving `*out`
// unset, when it does not lie in front of the eye.
bool project(const Camera& camera, const float* c, ScreenPoint* out);

}  // namespace tweenoid

#endif  // TWEENOID_VIEW_CAMERA_H_
