#include "mesh/mesh_io.h"

#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>

#include <stdlib.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <utility>

#include "geometry/triangle_file.h"
#include "mesh/gltf_writer.h"
#include "mesh/isolated_import.h"
#include "mesh/pov_writer.h"
#include "mesh/shared_mesh.h"
#include "mesh/up_axis.h"
#include "text/cp437.h"
#include "text/file_names.h"
#include "text/message_text.h"

namespace tweenoid {

namespace {

constexpr double kPi = 3.14159265358979323846;

// What the converter knows of each format it writes. Export ids are the
// import library's; the formats without one are written here.
struct FormatInfo {
  FileFormat format;
  const char* ending;
  const char* export_id;
  const char* text_export_id;  // --ascii, where there is a text form
  bool fixes_up;
};
constexpr FormatInfo kFormats[] = {
    {FileFormat::kTriangles, ".raw", nullptr, nullptr, false},
    {FileFormat::kObj, ".obj", "objnomtl", nullptr, false},
    {FileFormat::kStl, ".stl", "stlb", "stl", false},
    {FileFormat::kPly, ".ply", "plyb", "ply", false},
    {FileFormat::kGltf, ".gltf", nullptr, nullptr, true},
    {FileFormat::kGlb, ".glb", nullptr, nullptr, true},
    {FileFormat::kOff, ".off", nullptr, nullptr, false},
    {FileFormat::kCollada, ".dae", "collada", nullptr, true},
    {FileFormat::kX3d, ".x3d", nullptr, nullptr, true},
    {FileFormat::k3ds, ".3ds", "3ds", nullptr, true},
    {FileFormat::k3mf, ".3mf", "3mf", nullptr, true},
    // The library's binary FBX does not read back ("block offset is out of
    // range"); its text FBX does.
    {FileFormat::kFbx, ".fbx", "fbxa", nullptr, false},
    {FileFormat::kDirectX, ".x", "x", nullptr, false},
    {FileFormat::kAssbin, ".assbin", "assbin", nullptr, false},
    {FileFormat::kPov, ".pov", nullptr, nullptr, true},
    {FileFormat::kPovInclude, ".inc", nullptr, nullptr, true},
};

const FormatInfo* info(FileFormat format) {
  for (const FormatInfo& f : kFormats) {
    if (f.format == format) return &f;
  }
  return nullptr;
}

// 3MF files are Z-up by definition, and the library reads them as they
// are: turned Y-up here, as the library turns 3DS files.
void stand_up(FileFormat format, ImportedObject* obj) {
  if (format == FileFormat::k3mf) turn_z_up_to_y_up(&obj->triangles);
}

// Appends every triangle of the triangle file `in` to `*out` with the
// project's reader. Fails with the reader's "NAME:LINE: WHAT" for bad
// content, "NAME: reason" for a read error.
Status read_triangle_stream(TextReader& in, std::vector<Triangle>* out) {
  if (read_triangles(in, out)) return Status();
  if (in.failure() == TextReader::Failure::kContent)
    return Status::error(cp437_to_utf8(describe_content_error(in)));
  return Status::from_errno(in.name(), in.error_number());
}

// The OBJ export gives a mesh without normals smooth ones, averaged over
// every vertex at a position, and a viewer then shows a cube as a blob. With
// the faces' own normals it shows the triangles as they are. A triangle
// without area gets the zero vector.
aiVector3D unit_normal(const Triangle& t) {
  double n[3];
  face_normal(t, n);
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(length > 0) || !std::isfinite(length)) return aiVector3D(0, 0, 0);
  return aiVector3D(static_cast<float>(n[0] / length), static_cast<float>(n[1] / length),
                    static_cast<float>(n[2] / length));
}

// OFF by hand, as the library reads it but has no writer: the vertices of
// each triangle, then the faces. Nine significant digits give every float
// back exactly.
std::string off_bytes(const std::vector<Triangle>& triangles) {
  std::string out = "OFF\n" + std::to_string(3 * triangles.size()) + " " +
                    std::to_string(triangles.size()) + " 0\n";
  char line[3 * 17 + 2];
  for (const Triangle& t : triangles) {
    for (int v = 0; v < 3; ++v) {
      std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", t.c[3 * v], t.c[3 * v + 1],
                    t.c[3 * v + 2]);
      out += line;
    }
  }
  for (size_t f = 0; f < triangles.size(); ++f) {
    out += "3 " + std::to_string(3 * f) + " " + std::to_string(3 * f + 1) + " " +
           std::to_string(3 * f + 2) + "\n";
  }
  return out;
}

// 3DS and 3MF files are Z-up (the library turns 3DS files Y-up when it
// reads them, and import_mesh_file() 3MF files): turned Z-up here, a
// triangle list reads back as it was.
aiVector3D file_point(const float* c, FileFormat format) {
  if (format == FileFormat::k3ds || format == FileFormat::k3mf)
    return aiVector3D(c[0], 0.0f - c[2], c[1]);
  return aiVector3D(c[0], c[1], c[2]);
}

// A shortest exact float, for the formats written here.
void append_float(float v, std::string* out) {
  char buf[32];
  out->append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// X3D by hand: the library's writer names two nodes alike and adds an
// empty ImageTexture. One IndexedFaceSet of the object's points (see
// shared_mesh.h), seen from both sides, whose creaseAngle has a viewer
// shade it as the other files are shaded (smooth but for creases), every
// coordinate as its shortest exact text. No document type or schema
// location: both are optional, and a reader that follows them would fetch
// files from the web to open a local one.
std::string x3d_bytes(const std::vector<Triangle>& triangles) {
  const SharedMesh mesh = share_vertices(triangles);
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<X3D profile='Interchange' version='3.3'>\n"
      "<head>\n<meta name='generator' content='tweenoid-convert " TWEENOID_VERSION
      "'/>\n</head>\n<Scene>\n<Shape>\n<Appearance>\n"
      "<Material diffuseColor='0.8 0.8 0.8'/>\n</Appearance>\n"
      "<IndexedFaceSet solid='false' creaseAngle='";
  char angle[32];
  std::snprintf(angle, sizeof angle, "%.7g", kCreaseDegrees * kPi / 180);
  out += angle;
  out += "' coordIndex='";
  for (size_t c = 0; c < mesh.indices.size(); ++c) {
    out += std::to_string(mesh.point_of[mesh.indices[c]]);
    out += c % 3 == 2 ? (c + 1 == mesh.indices.size() ? " -1" : " -1\n") : " ";
  }
  out += "'>\n<Coordinate point='";
  const std::vector<float>& points = mesh.positions[0];
  for (size_t i = 0; i < points.size(); ++i) {
    append_float(points[i], &out);
    if (i + 1 < points.size()) out += i % 3 == 2 ? ",\n" : " ";
  }
  out += "'/>\n</IndexedFaceSet>\n</Shape>\n</Scene>\n</X3D>\n";
  return out;
}

// The 3MF export writes its zip archive straight to a file, so it goes to
// one in a private temporary folder and is read back from there.
Status export_through_file(const aiScene& scene, const char* id, const std::string& name,
                           std::string* bytes) {
  std::string folder =
      (std::filesystem::temp_directory_path() / "tweenoid-convert-XXXXXX").string();
  if (!mkdtemp(folder.data()))
    return Status::from_errno(name + ": cannot make a temporary folder", errno);
  const std::string path = folder + "/out";
  Assimp::Exporter exporter;
  Status exported;
  if (exporter.Export(&scene, id, path) == aiReturn_SUCCESS) {
    std::ifstream in(path, std::ios::binary);
    bytes->assign(std::istreambuf_iterator<char>(in), {});
  } else {
    exported = Status::error(name + ": " + exporter.GetErrorString());
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return exported;
}

// The triangles as the one mesh of `*scene`, below its root, where every
// exporter looks (3MF writes only the root's children), with a flat
// normal per triangle for OBJ. The scene owns everything below it and
// frees it with delete[]. At most 2^32 / 3 triangles.
void fill_scene(const std::vector<Triangle>& triangles, FileFormat format, aiScene* scene) {
  const unsigned count = static_cast<unsigned>(triangles.size());
  scene->mNumMaterials = 1;
  scene->mMaterials = new aiMaterial* [1] { new aiMaterial };
  aiMesh* mesh = new aiMesh;
  scene->mNumMeshes = 1;
  scene->mMeshes = new aiMesh* [1] { mesh };
  scene->mRootNode = new aiNode("tweenoid");
  aiNode* node = new aiNode("object");
  node->mNumMeshes = 1;
  node->mMeshes = new unsigned[1]{0};
  scene->mRootNode->addChildren(1, &node);
  mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  mesh->mMaterialIndex = 0;
  mesh->mNumVertices = 3 * count;
  mesh->mVertices = new aiVector3D[3 * static_cast<size_t>(count)];
  mesh->mNumFaces = count;
  mesh->mFaces = new aiFace[count];
  for (unsigned t = 0; t < count; ++t) {
    const float* c = triangles[t].c;
    for (unsigned v = 0; v < 3; ++v) mesh->mVertices[3 * t + v] = file_point(c + 3 * v, format);
    aiFace& face = mesh->mFaces[t];
    face.mNumIndices = 3;
    face.mIndices = new unsigned[3]{3 * t, 3 * t + 1, 3 * t + 2};
  }
  if (format == FileFormat::kObj) {
    mesh->mNormals = new aiVector3D[3 * static_cast<size_t>(count)];
    for (unsigned t = 0; t < count; ++t) {
      const aiVector3D n = unit_normal(triangles[t]);
      for (unsigned v = 0; v < 3; ++v) mesh->mNormals[3 * t + v] = n;
    }
  }
}

}  // namespace

FileFormat format_from_name(std::string_view name) {
  for (const FormatInfo& f : kFormats) {
    if (has_ending(name, f.ending)) return f.format;
  }
  return FileFormat::kOtherMesh;
}

FileFormat format_from_ending(std::string_view ending) {
  if (!ending.empty() && ending[0] == '.') ending.remove_prefix(1);
  for (const FormatInfo& f : kFormats) {
    if (ending.size() + 1 == std::strlen(f.ending) && has_ending(ending, f.ending + 1))
      return f.format;
  }
  return FileFormat::kOtherMesh;
}

bool writable(FileFormat format) { return info(format) != nullptr; }

const char* ending_of(FileFormat format) {
  const FormatInfo* f = info(format);
  return f ? f->ending : "";
}

std::vector<FileFormat> writable_formats() {
  std::vector<FileFormat> out;
  for (const FormatInfo& f : kFormats) out.push_back(f.format);
  return out;
}

std::string writable_endings_list(const char* dot) {
  std::string s;
  const size_t n = std::size(kFormats);
  for (size_t i = 0; i < n; ++i) {
    s += (i == 0 ? "" : i + 1 == n ? " or " : ", ") + std::string(dot) + (kFormats[i].ending + 1);
  }
  return s;
}

bool fixes_up_axis(FileFormat format) {
  const FormatInfo* f = info(format);
  return f && f->fixes_up;
}

bool has_text_form(FileFormat format) {
  const FormatInfo* f = info(format);
  return f && f->text_export_id;
}

Status import_mesh_file(const std::string& path, ImportedObject* out) {
  const Status read = import_isolated_file(path, out);
  if (read.ok()) stand_up(format_from_name(path), out);
  return read;
}

Status import_mesh_memory(std::string_view bytes, const std::string& hint, const std::string& name,
                          ImportedObject* out) {
  const Status read = import_isolated_memory(bytes, hint, name, out);
  if (read.ok()) stand_up(format_from_ending(hint), out);
  return read;
}

Status load_object(const std::string& path, ImportedObject* out) {
  if (format_from_name(path) != FileFormat::kTriangles) return import_mesh_file(path, out);
  int open_error = 0;
  std::unique_ptr<TextReader> in = TextReader::open(path.c_str(), &open_error);
  if (!in) return Status::from_errno(path, open_error);
  return read_triangle_stream(*in, &out->triangles);
}

std::string left_out_summary(const ImportedObject& obj) {
  std::string s;
  if (obj.points > 0) s = counted(obj.points, "point", "points");
  if (obj.lines > 0) s += (s.empty() ? "" : " and ") + counted(obj.lines, "line", "lines");
  return s;
}

std::string no_triangles_message(const std::string& path, const ImportedObject& obj) {
  const std::string skipped = left_out_summary(obj);
  return path + ": no triangles" + (skipped.empty() ? "" : " (only " + skipped + ")");
}

bool is_point_triangle(const Triangle& t) {
  const float* c = t.c;
  return c[0] == c[3] && c[0] == c[6] && c[1] == c[4] && c[1] == c[7] && c[2] == c[5] &&
         c[2] == c[8];
}

uint64_t remove_point_triangles(std::vector<Triangle>* triangles) {
  size_t kept = 0;
  for (const Triangle& t : *triangles) {
    if (!is_point_triangle(t)) (*triangles)[kept++] = t;
  }
  const uint64_t removed = triangles->size() - kept;
  triangles->resize(kept);
  return removed;
}

Status export_mesh(const std::vector<Triangle>& triangles, FileFormat format, bool ascii,
                   const std::string& name, std::string* bytes) {
  if (format == FileFormat::kOff) {
    *bytes = off_bytes(triangles);
    return Status();
  }
  if (format == FileFormat::kX3d) {
    *bytes = x3d_bytes(triangles);
    return Status();
  }
  if (format == FileFormat::kGltf || format == FileFormat::kGlb) {
    return morph_gltf_bytes(share_vertices(triangles), {"tweenoid"}, MorphTiming{},
                            format == FileFormat::kGlb, name, bytes);
  }
  if (format == FileFormat::kPov) {
    *bytes = pov_scene_text(share_vertices(triangles), name);
    return Status();
  }
  if (format == FileFormat::kPovInclude) {
    *bytes = "// " + std::string(file_name_of(name)) +
             ": a POV-Ray mesh2, made by tweenoid-convert " TWEENOID_VERSION
             ", for a scene of one's own:\n//   object { #include \"" +
             std::string(file_name_of(name)) + "\" texture { ... } }\n" +
             pov_mesh_text(share_vertices(triangles), 0);
    return Status();
  }
  const FormatInfo* f = info(format);
  const char* id = f ? (ascii && f->text_export_id ? f->text_export_id : f->export_id) : nullptr;
  if (!id) return Status::error(name + ": not a format the converter writes");
  if (triangles.size() > std::numeric_limits<unsigned>::max() / 3) {
    return Status::error(name + ": " + std::to_string(triangles.size()) +
                         " triangles are too many for one mesh");
  }
  aiScene scene;
  fill_scene(triangles, format, &scene);
  if (format == FileFormat::k3mf) return export_through_file(scene, id, name, bytes);
  Assimp::Exporter exporter;
  const aiExportDataBlob* blob = exporter.ExportToBlob(&scene, id);
  if (!blob) return Status::error(name + ": " + exporter.GetErrorString());
  // Only the main file: the formats written here refer to no other.
  bytes->assign(static_cast<const char*>(blob->data), blob->size);
  return Status();
}

std::string triangle_file_bytes(const std::vector<Triangle>& triangles) {
  std::string bytes;
  write_triangles(triangles, &bytes);
  return bytes;
}

}  // namespace tweenoid
