// The import of a mesh file through Open Asset Import Library, in the
// process that runs it: the import child of isolated_import.h, never a
// program itself, since the library can crash, run away or exhaust memory
// on a small hostile file (and guesses the format from the content, so an
// ending does not keep a file from any of its readers).
//
// What it reads: the file open as `fd`, named `name` to the library (whose
// ending picks the reader first) and, through FolderIOSystem, files
// inside that file's folder where the format has parts in other files.
// Polygons are cut into triangles with their winding kept, and nothing
// joins, sorts or drops vertices; node transforms are applied, meshes come
// in scene order (depth first over the node tree, a node's meshes before
// its children). Points and lines are counted and left out.
#ifndef TWEENOID_MESH_LIBRARY_IMPORT_H_
#define TWEENOID_MESH_LIBRARY_IMPORT_H_

#include <cstdint>
#include <functional>
#include <string>

#include "mesh/mesh_io.h"
#include "text/status.h"

namespace tweenoid {

struct LibraryInput {
  int fd = -1;              // the mesh file, open for reading
  std::string name;         // its name as given (other files are found beside it)
  bool other_files = true;  // false: a file held in memory, with no folder
  std::string shown_name;   // the name in messages
  // Called with the size of each other file opened, before it is read.
  std::function<void(uint64_t)> on_other_file;
  // Whether cutting polygons whose corners' squares sum to `work` could
  // still fit in the time left (the cut takes time growing with the
  // square of a polygon's corners).
  std::function<bool(double work)> can_cut;
};

// Imports the file into `*out`. Fails with "NAME: reason": the library's
// own words, a face using a vertex the mesh lacks, a vertex that is not a
// finite number after its transform, polygons too large to cut in time.
Status import_with_library(const LibraryInput& input, ImportedObject* out);

}  // namespace tweenoid

#endif  // TWEENOID_MESH_LIBRARY_IMPORT_H_
