#include "mesh/library_import.h"

#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <cmath>
#include <utility>
#include <vector>

#include "mesh/folder_io_system.h"

namespace tweenoid {

namespace {

// Only cutting polygons into triangles: every other step of the import
// library may join, reorder or move vertices.
constexpr unsigned kImportSteps = aiProcess_Triangulate;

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
  Status read() {
    std::vector<std::pair<const aiNode*, Placement>> stack;
    if (scene_.mRootNode) stack.emplace_back(scene_.mRootNode, Placement{});
    while (!stack.empty()) {
      const aiNode* node = stack.back().first;
      const Placement at = place(stack.back().second, node->mTransformation);
      stack.pop_back();
      for (unsigned i = 0; i < node->mNumMeshes; ++i) {
        if (node->mMeshes[i] >= scene_.mNumMeshes) {
          return Status::error(name_ + ": a node uses mesh " + std::to_string(node->mMeshes[i]) +
                               " of " + std::to_string(scene_.mNumMeshes));
        }
        const Status read = read_mesh(*scene_.mMeshes[node->mMeshes[i]], at);
        if (!read.ok()) return read;
      }
      for (unsigned i = node->mNumChildren; i-- > 0;) stack.emplace_back(node->mChildren[i], at);
    }
    return Status();
  }

 private:
  Status read_mesh(const aiMesh& mesh, const Placement& at) {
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
          return Status::error(name_ + ": a face uses vertex " + std::to_string(index) + " of " +
                               std::to_string(mesh.mNumVertices) + " in mesh \"" +
                               mesh.mName.C_Str() + "\"");
        }
        if (!transform(mesh.mVertices[index], at, &t.c[3 * v])) {
          return Status::error(name_ + ": a vertex of mesh \"" + std::string(mesh.mName.C_Str()) +
                               "\" is not a finite number" +
                               (at.identity ? "" : " after its node transform"));
        }
      }
      out_->triangles.push_back(t);
    }
    return Status();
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
        xyz[r] =
            static_cast<float>(at.m[r][0] * p.x + at.m[r][1] * p.y + at.m[r][2] * p.z + at.m[r][3]);
      }
    }
    return std::isfinite(xyz[0]) && std::isfinite(xyz[1]) && std::isfinite(xyz[2]);
  }

  const aiScene& scene_;
  const std::string& name_;
  ImportedObject* out_;
};

// What cutting the scene's polygons costs: the sum of the squares of the
// corners of every polygon of more than four (quads are cut at once).
double cutting_work(const aiScene& scene) {
  double work = 0;
  for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
    const aiMesh& mesh = *scene.mMeshes[m];
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const double n = mesh.mFaces[f].mNumIndices;
      if (n > 4) work += n * n;
    }
  }
  return work;
}

// The largest polygon of the scene, for the message.
unsigned largest_polygon(const aiScene& scene) {
  unsigned most = 0;
  for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
    const aiMesh& mesh = *scene.mMeshes[m];
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) most = std::max(most, mesh.mFaces[f].mNumIndices);
  }
  return most;
}

}  // namespace

Status import_with_library(const LibraryInput& input, ImportedObject* out) {
  const std::string& name = input.shown_name;
  Assimp::Importer importer;
  // A file of bones alone would otherwise come with made-up bone meshes.
  importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
  importer.SetIOHandler(
      new FolderIOSystem(input.fd, input.name, input.other_files, input.on_other_file));
  // Read first, cut after: cutting one polygon takes time growing with
  // the square of its corners (a face of 200,000 would take minutes), so
  // polygons too large for the time left are refused before.
  const aiScene* scene = importer.ReadFile(input.name, 0);
  if (scene && input.can_cut && !input.can_cut(cutting_work(*scene))) {
    return Status::error(name + ": a polygon of " + std::to_string(largest_polygon(*scene)) +
                         " corners is too large to cut into triangles in the time allowed");
  }
  if (scene) scene = importer.ApplyPostProcessing(kImportSteps);
  if (!scene) return Status::error(name + ": " + importer.GetErrorString());
  return SceneReader(*scene, name, out).read();
}

}  // namespace tweenoid
