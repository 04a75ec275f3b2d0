// A morph's frames read into one shared mesh (see shared_mesh.h), for the
// files that hold a whole sequence: the animation, the page, the POV-Ray
// scene. The frames are read on several threads a few at a time and taken
// in order, so that a long sequence of large frames is never held whole
// as triangles.
#ifndef TWEENOID_MESH_MORPH_FRAMES_H_
#define TWEENOID_MESH_MORPH_FRAMES_H_

#include <functional>
#include <string>
#include <vector>

#include "geometry/triangle_list.h"
#include "mesh/shared_mesh.h"
#include "text/status.h"

namespace tweenoid {

// Reads frame `index` into `*triangles` on thread `worker` (numbered from
// 0, for the loader's own buffers), or fails with a message. It is called
// from several threads at once.
using FrameLoader =
    std::function<Status(size_t index, int worker, std::vector<Triangle>* triangles)>;

// Reads the frames `paths` through `load` on up to `threads` threads (0:
// one per processor) into `*mesh`. Fails with the loader's message for the
// first frame (in order) that it fails on, or with "PATH has N triangles,
// FIRST M: the frames of WHAT must have as many" for the first whose size
// differs from the first frame's, `what` being "an animation" or "a page".
Status read_morph_frames(const std::vector<std::string>& paths, const FrameLoader& load,
                         const char* what, int threads, SharedMesh* mesh);

}  // namespace tweenoid

#endif  // TWEENOID_MESH_MORPH_FRAMES_H_
