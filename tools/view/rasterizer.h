// The software rasteriser of tweenoid-view: draws one object, as a camera
// sees it, into an image of palette indices with a depth buffer.
//
// Each drawable triangle is filled flat in one shade: the light sits at the
// eye, so a face gets ambient light plus |cos| of the angle between its
// normal and the direction to the eye (both faces of a triangle are lit
// alike). A pixel belongs to a triangle when its centre lies inside;
// vertices are snapped to 1/256 pixel and tested with exact integer edge
// functions and a tie rule that gives a pixel centre on an edge shared by
// two triangles to exactly one of them, so meshes have neither gaps nor
// doubly drawn seams. Depth is the camera's distance / depth, which is
// linear in the picture, so it is interpolated exactly.
//
// With wire, every edge is then drawn one pixel wide, 8-connected (so
// without gaps) wherever it is not hidden behind a surface.
#ifndef TWEENOID_VIEW_RASTERIZER_H_
#define TWEENOID_VIEW_RASTERIZER_H_

#include <vector>

#include "geometry/triangle_list.h"
#include "view/camera.h"
#include "view/palette_image.h"

namespace tweenoid {

// The picture and its depth buffer, kept from frame to frame so that
// drawing a frame allocates nothing once the first is drawn.
struct RenderTarget {
  PaletteImage image;
  std::vector<float> depth;  // 0 where nothing is drawn
};

// An edge is drawn over a surface that lies nearer than the edge by at
// most this share of the depth: an edge and its own face meet pixel
// centres at slightly different depths.
constexpr double kWireDepthSlack = 0.01;

// Draws `triangles` seen by `camera` into `*target`, sized to the camera's
// picture: the background, every drawable triangle shaded (others are
// skipped), and with `wire` their edges. Triangles with a vertex behind the
// eye or projecting absurdly far outside the picture (which the fitted
// camera never gives) are skipped. An empty camera gives the background.
void render(const Camera& camera, const std::vector<Triangle>& triangles, bool wire,
            RenderTarget* target);

}  // namespace tweenoid

#endif  // TWEENOID_VIEW_RASTERIZER_H_
