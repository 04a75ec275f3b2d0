// Files for POV-Ray, the ray tracer: an object or a morph's frames as
// mesh2 objects (see shared_mesh.h for the vertices and their normals, so
// that curved surfaces render smooth and creases sharp), and scenes that
// render them as they are.
//
// POV-Ray's coordinates are left-handed with +Y up; triangle files and
// glTF are right-handed with +Y up. Every z is written negated, so that
// an object renders as itself, not as its mirror image.
//
// - NAME.inc: the mesh2 alone, for a scene of one's own:
//     object { #include "NAME.inc" texture { ... } }
// - NAME.pov: a complete scene: the object, a grey matte texture, a light
//   at the eye and one from above, and a camera looking at the object from
//   azimuth 35 and elevation 25 degrees (tweenoid-view's first view) with
//   the object filling the shorter side of the picture, whatever size it
//   is rendered at: `povray NAME.pov` renders NAME.png.
// - an animation NAME.pov of frames 0 to N: that scene with the camera
//   fitted to every frame and the object taken from the frame's own
//   NAMEkkk.inc (k in at least three digits, as tweenoid names frames),
//   and NAME.ini, which renders frames 0 to N (with bounce, forth and back
//   to frame 1) as NAME00.png and so on: `povray NAME.ini`, in the folder
//   of the files (POV-Ray looks for the files it reads there).
#ifndef TWEENOID_MESH_POV_WRITER_H_
#define TWEENOID_MESH_POV_WRITER_H_

#include <string>
#include <vector>

#include "mesh/shared_mesh.h"

namespace tweenoid {

// The mesh2 of frame `frame` of `mesh`, as an .inc file holds it.
std::string pov_mesh_text(const SharedMesh& mesh, size_t frame);

// The complete scene `scene` (its path, named in its first lines) of
// frame 0 of `mesh`, the mesh inside.
std::string pov_scene_text(const SharedMesh& mesh, const std::string& scene);

// The files of the animation `scene` (a path ending in .pov) of `frames`
// frames: the scene, the .ini beside it, then each frame's .inc.
std::vector<std::string> pov_animation_paths(const std::string& scene, size_t frames);

// The text of the animation's scene and .ini for `mesh`, whose frames
// run from `first` to `last` (the names of their files, for the first
// line), as pov_animation_paths() names the files.
std::string pov_animation_scene_text(const SharedMesh& mesh, const std::string& scene,
                                     const std::string& first, const std::string& last);
std::string pov_animation_ini_text(const std::string& scene, size_t frames, bool bounce);

}  // namespace tweenoid

#endif  // TWEENOID_MESH_POV_WRITER_H_
