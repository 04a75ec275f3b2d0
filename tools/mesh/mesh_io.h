// Objects in the files people exchange: triangle files through the project's
// own reader and writer, mesh files (OBJ, STL, PLY, glTF, OFF and the rest)
// through Open Asset Import Library, except glTF, written through tinygltf
// (see gltf_writer.h), and OFF, which the library reads but does not write.
// Everything meets as a triangle list, so that a converted object reads back
// as the writer wrote it.
//
// Importing keeps what the file says: polygons are cut into triangles with
// their winding kept, and nothing joins, sorts or drops vertices; node
// transforms are applied, meshes come in scene order (depth first over the
// node tree, a node's meshes before its children). Points and lines are
// counted and left out. Coordinates are taken as the file gives them, with
// no unit convention; for the up axis see up_axis.h.
//
// Messages are UTF-8 and start with the file name ("NAME: reason"); the
// caller prints them.
#ifndef TWEENOID_MESH_MESH_IO_H_
#define TWEENOID_MESH_MESH_IO_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/triangle_list.h"
#include "text/status.h"

namespace tweenoid {

enum class FileFormat {
  kTriangles,  // .raw, the project's triangle file
  kObj,
  kStl,
  kPly,
  kGltf,
  kGlb,
  kOff,
  kCollada,  // .dae
  kX3d,
  k3ds,
  k3mf,
  kFbx,         // written as text: the library cannot read back its binary FBX
  kDirectX,     // .x
  kAssbin,      // the import library's own binary format
  kPov,         // a POV-Ray scene (written only)
  kPovInclude,  // .inc, a POV-Ray mesh2 for one's own scene (written only)
  kOtherMesh,   // any other ending: whatever the import library makes of it
};

// The format named by the ending of `name`, compared without regard to case.
FileFormat format_from_name(std::string_view name);

// The format an ending names, with or without its dot ("glb", ".GLB"), or
// kOtherMesh.
FileFormat format_from_ending(std::string_view ending);

// Whether the converter writes the format: every one above but kOtherMesh.
bool writable(FileFormat format);

// The ending of a writable format, with its dot (".glb").
const char* ending_of(FileFormat format);

// The writable formats, in the order help and messages list them.
std::vector<FileFormat> writable_formats();

// Their endings for a message, "raw, obj, ..., x or assbin", each after
// `dot` ("." gives ".raw, .obj, ...").
std::string writable_endings_list(const char* dot);

// Whether a file of the format says its own up axis, so that it is read
// Y-up whatever it is (glTF and X3D are Y-up by definition; Collada and
// 3DS files say theirs and the library turns them on reading; 3MF is Z-up
// by definition and turned here) and the converter writes it accordingly
// (POV-Ray's files Y-up, as its scenes are). Other mesh formats give their
// numbers as they are and follow the --up option.
bool fixes_up_axis(FileFormat format);

// Whether the format has a text form that `--ascii` picks (STL, PLY).
bool has_text_form(FileFormat format);

// What an import found besides its triangles.
struct ImportedObject {
  std::vector<Triangle> triangles;
  uint64_t meshes = 0;  // mesh placements visited (a mesh used by two nodes counts twice)
  uint64_t points = 0;  // left out
  uint64_t lines = 0;   // left out
};

// Imports the mesh file at `path` through the import library (never the
// project's reader: its own ".raw" reader differs). Fails with "PATH:
// reason" when the file can't be opened (the system's reason), the library
// cannot read it or a vertex is not a finite number after its transform. A
// scene without triangles is not an error here.
Status import_mesh_file(const std::string& path, ImportedObject* out);

// The same for a file held in memory; `hint` is its ending without the dot
// ("obj", "gltf") and `name` stands for the file in messages. Files that
// refer to other files (a glTF with a separate .bin) cannot be read so.
Status import_mesh_memory(std::string_view bytes, const std::string& hint, const std::string& name,
                          ImportedObject* out);

// Reads the file at `path` by its format: a triangle file with the project's
// reader (meshes stays 0; bad content fails with the reader's "NAME:LINE:
// WHAT"), anything else through the import library.
Status load_object(const std::string& path, ImportedObject* out);

// What an import left out, as "1 point and 2 lines", or "".
std::string left_out_summary(const ImportedObject& obj);

// "PATH: no triangles", saying what there was instead ("(only 2 lines)").
std::string no_triangles_message(const std::string& path, const ImportedObject& obj);

// Whether the three vertices of `t` are one point (-0 and 0 being one).
bool is_point_triangle(const Triangle& t);

// Removes the triangles whose three vertices are one point (the origin
// triangles that a morph between objects of unequal size writes: a viewer
// draws them as specks). Returns how many it removed.
uint64_t remove_point_triangles(std::vector<Triangle>* triangles);

// The bytes of `triangles` as one mesh in `format`, a writable mesh format:
// kObj (without a material file, with flat normals), kStl and kPly (binary,
// exact and compact, or as text with `ascii`), kGltf (one file, its buffer
// embedded) or kGlb (shared vertices with normals, see gltf_writer.h), kOff
// (by hand, nine significant digits: exact), kCollada, kX3d (by hand,
// shared points, exact), k3ds (turned Z-up, as 3DS files are), k3mf (turned
// Z-up, as 3MF files are, in their millimetres; six significant digits),
// kFbx (text), kDirectX, kAssbin, kPov (a whole scene) or kPovInclude (the
// mesh2 alone; see pov_writer.h). The coordinates are written as given: a
// caller turns them for --up first. Fails with "NAME: reason" (`name` is
// the output's) when the export library fails.
Status export_mesh(const std::vector<Triangle>& triangles, FileFormat format, bool ascii,
                   const std::string& name, std::string* bytes);

// The bytes of `triangles` as a triangle file, through the project's writer.
std::string triangle_file_bytes(const std::vector<Triangle>& triangles);

}  // namespace tweenoid

#endif  // TWEENOID_MESH_MESH_IO_H_
