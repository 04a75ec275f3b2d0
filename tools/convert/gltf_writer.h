// glTF 2.0 files of triangles, written through tinygltf (Debian's
// libtinygltf-dev): one object, or a whole morph sequence that every glTF
// player shows as an animation.
//
// A sequence is one mesh whose vertices are those of frame 0 and whose
// morph targets are the other frames, in order; an animation sets the
// weights so that at time k / fps exactly frame k shows: its own target at
// weight 1, every other at 0, held until the next key (STEP). Each
// triangle has its own three vertices, as in a triangle file, and no
// normals: players shade the faces flat, as glTF asks of them when a mesh
// has none. A target holds each coordinate's difference from frame 0 in
// single precision, and a player adds it to frame 0 again: that gives the
// frame's coordinate exactly when the difference is exact (as it is for
// two coordinates within a factor of two of each other), and otherwise to
// within a unit in the last place of the larger of the two. No float
// difference would do better: where this one misses, every one does.
//
// The mesh has one material, a matte light grey seen from both sides (a
// triangle file says nothing of which side is outside). The files use no
// extension and name none; a .gltf file holds its buffer
// as a base64 data URI, so each output is one file.
#ifndef TWEENOID_CONVERT_GLTF_WRITER_H_
#define TWEENOID_CONVERT_GLTF_WRITER_H_

#include <string>
#include <vector>

#include "geometry/triangle_list.h"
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

// One frame of a sequence: its triangles and the name its morph target gets
// (players and modelling programs show it, Blender as the shape key).
struct MorphFrame {
  std::vector<Triangle> triangles;
  std::string name;
};

// The name a frame's morph target gets from its file: the file name
// without folder and ending, as valid UTF-8 (which the JSON of glTF must
// be): "morph012" for "out/morph012.raw".
std::string morph_frame_name(const std::string& path);

// Removes from every frame the triangles that are one point in every frame
// (such as the origin triangles of a morph between objects of unequal
// size once both ends have them): nobody ever sees them. The frames must
// have the same number of triangles. Returns how many went from each.
size_t remove_unseen_triangles(std::vector<MorphFrame>* frames);

// The bytes of a glTF file (GLB when `binary`) holding `frames`, which
// all have the same number of triangles. One frame gives the object alone,
// without targets or animation. The animation has a key per frame shown and
// one more at the end, so that every frame shows for 1 / fps: forth, the
// last frame again at N + 1 / fps; with bounce, frame 0 at 2N / fps, where
// the loop begins again. Fails with "NAME: reason" (`name` being the
// output's) when the frames differ in size, there are none, or the file
// would be too large for glTF's 32-bit counts.
Status morph_gltf_bytes(const std::vector<MorphFrame>& frames, const MorphTiming& timing,
                        bool binary, const std::string& name, std::string* bytes);

}  // namespace tweenoid

#endif  // TWEENOID_CONVERT_GLTF_WRITER_H_
