// The frames of a morph as one mesh of shared vertices with normals, the
// form in which modelling programs and players keep a mesh: what the
// animation file, the page and the POV-Ray files are made of.
//
// Points. A point that is one point in every frame (the same coordinates,
// -0 and 0 being one) is one point of the mesh, however many triangles
// meet there; frame files give every coordinate to four decimals, so that
// is a point whose four decimals agree in every frame. Triangles that are
// one point in every frame (the origin triangles of a morph between
// objects of unequal size once both ends have them) are left out: nobody
// ever sees them.
//
// Normals. Two triangles that share an edge (two points) are smooth across
// it in a frame when their normals there differ by less than
// kCreaseDegrees, and a crease otherwise; a triangle without area has
// creases all round. The triangles that meet at a point and are joined by
// smooth edges share one normal in that frame: the mean of their normals,
// each weighted by the triangle's angle at the point (so that cutting a
// triangle in two changes nothing). A point where creases meet has one
// vertex per such group of triangles; since every frame has one set of
// vertices, a point gets as many vertices as its groups need in all
// frames together, and in each frame the vertices of one group there get
// that group's normal. So a cube shades flat with sharp edges, a sphere
// smooth, and a cube that turns into a sphere is sharp at first and smooth
// at the end. The normals follow the triangles' winding (anticlockwise
// seen from the side they point to); two neighbours wound opposite ways
// meet at a crease.
//
// Every step is exact or deterministic: the same frames give the same mesh
// to the bit, whatever the number of threads.
#ifndef TWEENOID_MESH_SHARED_MESH_H_
#define TWEENOID_MESH_SHARED_MESH_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/triangle_list.h"

namespace tweenoid {

// Neighbouring triangles whose normals differ by this much or more meet at
// a crease. Right angles (a box, a cube's edges) stay sharp; the facets of
// every smooth surface tessellated finer than 6 around (a sphere of 8
// segments has 45 degrees between neighbours) shade as one surface.
constexpr double kCreaseDegrees = 60;

struct SharedMesh {
  uint32_t points = 0;
  std::vector<uint32_t> indices;   // three vertices per triangle, wound as in the frames
  std::vector<uint32_t> point_of;  // the point of every vertex
  // Per frame: x, y, z of every point, as the frame gives them.
  std::vector<std::vector<float>> positions;
  // Per frame: x, y, z of every vertex's unit normal.
  std::vector<std::vector<float>> normals;
  size_t unseen = 0;  // the triangles left out, one point in every frame

  size_t frames() const { return positions.size(); }
  size_t triangles() const { return indices.size() / 3; }
  size_t vertices() const { return point_of.size(); }
  // x, y, z of vertex `v` in frame `f`.
  const float* position(size_t f, uint32_t v) const {
    return &positions[f][3 * size_t{point_of[v]}];
  }
};

// Makes the mesh from the frames taken one at a time, so that a long
// sequence need not be held as triangles: what it keeps is the points'
// coordinates, frame by frame, and a few numbers per triangle.
class SharedMeshBuilder {
 public:
  // For frames of `triangles` triangles each (fewer than 2^32 / 3).
  explicit SharedMeshBuilder(size_t triangles);
  ~SharedMeshBuilder();

  // Takes the next frame, which must have the builder's number of
  // triangles, all finite.
  void add_frame(const std::vector<Triangle>& frame);

  // The mesh of the frames taken (at least one), its normals found on up
  // to `threads` threads (0: one per processor); with `keep_points`, the
  // triangles that are one point in every frame stay. The builder is
  // spent.
  SharedMesh finish(int threads = 0, bool keep_points = false);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// The mesh of a whole sequence held in memory.
SharedMesh share_vertices(const std::vector<const std::vector<Triangle>*>& frames, int threads = 0);

// The mesh of one object, every triangle kept, as a file of it must hold
// them (the triangles of a matched pair of objects pair by position).
SharedMesh share_vertices(const std::vector<Triangle>& object);

}  // namespace tweenoid

#endif  // TWEENOID_MESH_SHARED_MESH_H_
