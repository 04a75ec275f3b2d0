#include "convert/mesh_io.h"

#include <assimp/BlobIOSystem.h>
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "convert/base64.h"
#include "geometry/triangle_file.h"
#include "platform/cp437.h"

namespace tweenoid {

namespace {

// Only cutting polygons into triangles: every other step of the import
// library may join, reorder or move vertices.
constexpr unsigned kImportSteps = aiProcess_Triangulate;

// Export format ids of the library.
constexpr char kObjExport[] = "objnomtl";
constexpr char kStlExport[] = "stlb";
constexpr char kPlyExport[] = "plyb";
constexpr char kGltfExport[] = "gltf2";
constexpr char kGlbExport[] = "glb2";

// In an export to memory the library names the extra files of a glTF after
// this stand-in for the main file's name ("$blobfile.bin").
constexpr char kBlobBaseName[] = AI_BLOBIO_MAGIC;
constexpr char kDataUriPrefix[] = "data:application/octet-stream;base64,";

struct Ending {
  const char* text;
  FileFormat format;
};
constexpr Ending kEndings[] = {
    {".raw", FileFormat::kTriangles}, {".obj", FileFormat::kObj},   {".stl", FileFormat::kStl},
    {".ply", FileFormat::kPly},       {".gltf", FileFormat::kGltf}, {".glb", FileFormat::kGlb},
};

bool ends_with_nocase(std::string_view s, std::string_view end) {
  if (s.size() < end.size()) return false;
  s.remove_prefix(s.size() - end.size());
  for (size_t i = 0; i < end.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != end[i]) return false;
  }
  return true;
}

// A node's placement in the world, the upper three rows of its 4x4 matrix
// (the library's vectors ignore the fourth row too). Products are taken in
// double precision so that a chain of nodes rounds once, at the end.
struct Placement {
  double m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  bool identity = true;
};

Placement place(const Placement& parent, const aiMatrix4x4& local) {
  // Exact comparison: the library's IsIdentity() allows 0.01 off.
  if (local == aiMatrix4x4()) return parent;
  const double l[3][4] = {{local.a1, local.a2, local.a3, local.a4},
                          {local.b1, local.b2, local.b3, local.b4},
                          {local.c1, local.c2, local.c3, local.c4}};
  Placement out;
  out.identity = false;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      double s = c == 3 ? parent.m[r][3] : 0.0;
      for (int k = 0; k < 3; ++k) s += parent.m[r][k] * l[k][c];
      out.m[r][c] = s;
    }
  }
  return out;
}

class SceneReader {
 public:
  SceneReader(const aiScene& scene, const std::string& name, ImportedObject* out)
      : scene_(scene), name_(name), out_(out) {}

  // Depth first with an explicit stack: a deep node chain in a file must
  // not exhaust the program's stack.
  bool read(std::string* error) {
    std::vector<std::pair<const aiNode*, Placement>> stack;
    if (scene_.mRootNode) stack.emplace_back(scene_.mRootNode, Placement{});
    while (!stack.empty()) {
      const aiNode* node = stack.back().first;
      const Placement at = place(stack.back().second, node->mTransformation);
      stack.pop_back();
      for (unsigned i = 0; i < node->mNumMeshes; ++i) {
        if (node->mMeshes[i] >= scene_.mNumMeshes) {
          *error = name_ + ": a node uses mesh " + std::to_string(node->mMeshes[i]) + " of " +
                   std::to_string(scene_.mNumMeshes);
          return false;
        }
        if (!read_mesh(*scene_.mMeshes[node->mMeshes[i]], at, error)) return false;
      }
      for (unsigned i = node->mNumChildren; i-- > 0;) stack.emplace_back(node->mChildren[i], at);
    }
    return true;
  }

 private:
  bool read_mesh(const aiMesh& mesh, const Placement& at, std::string* error) {
    ++out_->meshes;
    out_->triangles.reserve(out_->triangles.size() + mesh.mNumFaces);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      if (face.mNumIndices == 1) ++out_->points;
      if (face.mNumIndices == 2) ++out_->lines;
      if (face.mNumIndices != 3) continue;
      Triangle t;
      for (int v = 0; v < 3; ++v) {
        const unsigned index = face.mIndices[v];
        if (index >= mesh.mNumVertices) {
          *error = name_ + ": a face uses vertex " + std::to_string(index) + " of " +
                   std::to_string(mesh.mNumVertices) + " in mesh \"" + mesh.mName.C_Str() + "\"";
          return false;
        }
        if (!transform(mesh.mVertices[index], at, &t.c[3 * v])) {
          *error = name_ + ": a vertex of mesh \"" + std::string(mesh.mName.C_Str()) +
                   "\" is not a finite number" + (at.identity ? "" : " after its node transform");
          return false;
        }
      }
      out_->triangles.push_back(t);
    }
    return true;
  }

  // Without a transform the coordinates are copied, so that even the sign
  // of a zero stays as the file gives it.
  static bool transform(const aiVector3D& p, const Placement& at, float* xyz) {
    if (at.identity) {
      xyz[0] = p.x;
      xyz[1] = p.y;
      xyz[2] = p.z;
    } else {
      for (int r = 0; r < 3; ++r) {
        xyz[r] = static_cast<float>(at.m[r][0] * p.x + at.m[r][1] * p.y + at.m[r][2] * p.z + at.m[r][3]);
      }
    }
    return std::isfinite(xyz[0]) && std::isfinite(xyz[1]) && std::isfinite(xyz[2]);
  }

  const aiScene& scene_;
  const std::string& name_;
  ImportedObject* out_;
};

void configure(Assimp::Importer* importer) {
  // A file of bones alone would otherwise come with made-up bone meshes.
  importer->SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
}

bool take_scene(const Assimp::Importer& importer, const aiScene* scene, const std::string& name,
                ImportedObject* out, std::string* error) {
  if (!scene) {
    *error = name + ": " + importer.GetErrorString();
    return false;
  }
  return SceneReader(*scene, name, out).read(error);
}

// The library writes a glTF's buffer as a separate file named in the JSON;
// this puts each such file into the JSON as a data URI instead.
bool embed_buffers(const aiExportDataBlob& main, const std::string& name, std::string* bytes,
                   std::string* error) {
  bytes->assign(static_cast<const char*>(main.data), main.size);
  for (const aiExportDataBlob* b = main.next; b; b = b->next) {
    const std::string uri = std::string("\"") + kBlobBaseName + "." + b->name.C_Str() + "\"";
    const size_t at = bytes->find(uri);
    if (at == std::string::npos) {
      *error = name + ": the glTF export made a file \"" + b->name.C_Str() + "\" that its JSON does not name";
      return false;
    }
    std::string data = std::string("\"") + kDataUriPrefix;
    append_base64(std::string_view(static_cast<const char*>(b->data), b->size), &data);
    data += '"';
    bytes->replace(at, uri.size(), data);
  }
  return true;
}

// The OBJ export gives a mesh without normals smooth ones, averaged over
// every vertex at a position, and a viewer then shows a cube as a blob. With
// the faces' own normals it shows the triangles as they are. A triangle
// without area gets the zero vector.
aiVector3D face_normal(const Triangle& t) {
  const float* c = t.c;
  const double u[3] = {double{c[3]} - c[0], double{c[4]} - c[1], double{c[5]} - c[2]};
  const double w[3] = {double{c[6]} - c[0], double{c[7]} - c[1], double{c[8]} - c[2]};
  const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  if (!(length > 0) || !std::isfinite(length)) return aiVector3D(0, 0, 0);
  return aiVector3D(static_cast<float>(n[0] / length), static_cast<float>(n[1] / length),
                    static_cast<float>(n[2] / length));
}

const char* export_id(FileFormat format) {
  switch (format) {
    case FileFormat::kObj: return kObjExport;
    case FileFormat::kStl: return kStlExport;
    case FileFormat::kPly: return kPlyExport;
    case FileFormat::kGltf: return kGltfExport;
    case FileFormat::kGlb: return kGlbExport;
    case FileFormat::kTriangles:
    case FileFormat::kOtherMesh: break;
  }
  return nullptr;
}

}  // namespace

FileFormat format_from_name(std::string_view name) {
  for (const Ending& e : kEndings) {
    if (ends_with_nocase(name, e.text)) return e.format;
  }
  return FileFormat::kOtherMesh;
}

bool import_mesh_file(const std::string& path, ImportedObject* out, std::string* error) {
  Assimp::Importer importer;
  configure(&importer);
  return take_scene(importer, importer.ReadFile(path, kImportSteps), path, out, error);
}

bool import_mesh_memory(std::string_view bytes, const std::string& hint, const std::string& name,
                        ImportedObject* out, std::string* error) {
  Assimp::Importer importer;
  configure(&importer);
  const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), kImportSteps, hint.c_str());
  return take_scene(importer, scene, name, out, error);
}

bool read_triangle_stream(TextReader& in, std::vector<Triangle>* out, std::string* error) {
  if (read_triangles(in, out)) return true;
  if (in.failure() == TextReader::Failure::kContent) {
    *error = cp437_to_utf8(describe_content_error(in));
  } else {
    *error = in.name() + ": " + std::strerror(in.error_number());
  }
  return false;
}

bool load_object(const std::string& path, ImportedObject* out, std::string* error) {
  if (format_from_name(path) != FileFormat::kTriangles) return import_mesh_file(path, out, error);
  int open_error = 0;
  std::unique_ptr<TextReader> in = TextReader::open(path.c_str(), &open_error);
  if (!in) {
    *error = path + ": " + std::strerror(open_error);
    return false;
  }
  return read_triangle_stream(*in, &out->triangles, error);
}

uint64_t remove_point_triangles(std::vector<Triangle>* triangles) {
  size_t kept = 0;
  for (const Triangle& t : *triangles) {
    const float* c = t.c;
    const bool point = c[0] == c[3] && c[0] == c[6] && c[1] == c[4] && c[1] == c[7] && c[2] == c[5] && c[2] == c[8];
    if (!point) (*triangles)[kept++] = t;
  }
  const uint64_t removed = triangles->size() - kept;
  triangles->resize(kept);
  return removed;
}

bool export_mesh(const std::vector<Triangle>& triangles, FileFormat format, const std::string& name,
                 std::string* bytes, std::string* error) {
  const char* id = export_id(format);
  if (!id) {
    *error = name + ": not a format the converter writes";
    return false;
  }
  if (triangles.size() > std::numeric_limits<unsigned>::max() / 3) {
    *error = name + ": " + std::to_string(triangles.size()) + " triangles are too many for one mesh";
    return false;
  }
  const unsigned count = static_cast<unsigned>(triangles.size());

  // The scene owns everything below it and frees it with delete[].
  aiScene scene;
  scene.mNumMaterials = 1;
  scene.mMaterials = new aiMaterial*[1]{new aiMaterial};
  aiMesh* mesh = new aiMesh;
  scene.mNumMeshes = 1;
  scene.mMeshes = new aiMesh*[1]{mesh};
  scene.mRootNode = new aiNode("tweenoid");
  scene.mRootNode->mNumMeshes = 1;
  scene.mRootNode->mMeshes = new unsigned[1]{0};
  mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  mesh->mMaterialIndex = 0;
  mesh->mNumVertices = 3 * count;
  mesh->mVertices = new aiVector3D[3 * static_cast<size_t>(count)];
  mesh->mNumFaces = count;
  mesh->mFaces = new aiFace[count];
  for (unsigned f = 0; f < count; ++f) {
    const float* c = triangles[f].c;
    for (unsigned v = 0; v < 3; ++v) mesh->mVertices[3 * f + v] = aiVector3D(c[3 * v], c[3 * v + 1], c[3 * v + 2]);
    aiFace& face = mesh->mFaces[f];
    face.mNumIndices = 3;
    face.mIndices = new unsigned[3]{3 * f, 3 * f + 1, 3 * f + 2};
  }

  if (format == FileFormat::kObj) {
    mesh->mNormals = new aiVector3D[3 * static_cast<size_t>(count)];
    for (unsigned f = 0; f < count; ++f) {
      const aiVector3D n = face_normal(triangles[f]);
      for (unsigned v = 0; v < 3; ++v) mesh->mNormals[3 * f + v] = n;
    }
  }

  Assimp::Exporter exporter;
  const aiExportDataBlob* blob = exporter.ExportToBlob(&scene, id);
  if (!blob) {
    *error = name + ": " + exporter.GetErrorString();
    return false;
  }
  return embed_buffers(*blob, name, bytes, error);
}

std::string triangle_file_bytes(const std::vector<Triangle>& triangles) {
  std::string bytes;
  std::unique_ptr<TextWriter> out = TextWriter::to_memory(&bytes);
  write_triangles(*out, triangles);
  out->close();
  return bytes;
}

}  // namespace tweenoid
