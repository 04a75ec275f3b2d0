// glTF 2.0 files of triangles: one object, or a whole morph sequence that
// every glTF player shows as an animation.
//
// The file holds a shared mesh (see shared_mesh.h): one vertex per point
// and smoothing group, an index per triangle corner, and a normal per
// vertex. A sequence is that mesh with the coordinates and normals of
// frame 0 and one morph target per other frame, in order; an animation
// sets the weights so that at time k / fps exactly frame k shows: its own
// target at weight 1, every other at 0, held until the next key (STEP).
// A target holds each coordinate's difference from frame 0 in single
// precision, and a player adds it to frame 0 again: that gives the
// frame's coordinate exactly when the difference is exact (as it is for
// two coordinates within a factor of two of each other), and otherwise to
// within a unit in the last place of the larger of the two. No float
// difference would do better: where this one misses, every one does. The
// normals' targets are differences too.
//
// The mesh has one material, a matte light grey seen from both sides (a
// triangle file says nothing of which side is outside). The files use no
// extension and name none; a .gltf file holds its buffer as a base64 data
// URI, so each output is one file.
//
// Written here rather than through tinygltf: its writer holds the buffer
// three times over (the model, the stream, the string), 2.7 GB for a
// morph of a million triangles; this one makes the file's bytes once.
#ifndef TWEENOID_MESH_GLTF_WRITER_H_
#define TWEENOID_MESH_GLTF_WRITER_H_

#include <string>
#include <vector>

#include "mesh/shared_mesh.h"
#include "text/status.h"

namespace tweenoid {

constexpr double kDefaultFps = 24;
constexpr double kMaxFps = 1000;

// Reads a frame rate: a decimal number above 0 and at most kMaxFps.
// Returns false for anything else.
bool parse_fps(const std::string& text, double* fps);

// How the animation of a sequence plays.
struct MorphTiming {
  double fps = kDefaultFps;  // frames per second, above 0
  bool bounce = false;       // forth and back: 0 .. N, then N-1 .. 1
};

// The name a frame's morph target gets from its file: the file name
// without folder and ending, as valid UTF-8 (which the JSON of glTF must
// be): "morph012" for "out/morph012.raw".
std::string morph_frame_name(const std::string& path);

// The bytes of a glTF file (GLB when `binary`) holding `mesh`, its frames
// named `names` (one per frame: the mesh and its node take the first, the
// targets the others; players and modelling programs show them, Blender
// as the shape keys). One frame gives the object alone, without targets
// or animation. The animation has a key per frame shown and one more at
// the end, so that every frame shows for 1 / fps: forth, the last frame
// again at N + 1 / fps; with bounce, frame 0 at 2N / fps, where the loop
// begins again. Fails with "NAME: reason" (`name` being the output's) when
// the mesh has no frames or the file would be too large for glTF's 32-bit
// counts.
Status morph_gltf_bytes(const SharedMesh& mesh, const std::vector<std::string>& names,
                        const MorphTiming& timing, bool binary, const std::string& name,
                        std::string* bytes);

}  // namespace tweenoid

#endif  // TWEENOID_MESH_GLTF_WRITER_H_
