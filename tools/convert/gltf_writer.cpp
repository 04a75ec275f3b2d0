#include "convert/gltf_writer.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "convert/mesh_io.h"
#include "platform/command_line.h"
#include "text/cp437.h"
#include "text/file_names.h"

namespace tweenoid {

namespace {

// GLB keeps its lengths in 32 bits, and players load a buffer whole: stay
// well inside both.
constexpr uint64_t kMaxBufferBytes = uint64_t{1} << 31;
constexpr int kVec3 = 3;
// The material: a light grey, matte.
constexpr double kGrey = 0.8;
constexpr double kRoughness = 0.75;

// Appends the raw bytes of `values` to the buffer and returns a view of
// them (4-byte values keep every view aligned as glTF asks).
template <class T>
int add_view(const std::vector<T>& values, int target, tinygltf::Model* model) {
  std::vector<unsigned char>& data = model->buffers[0].data;
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = data.size();
  view.byteLength = values.size() * sizeof(T);
  view.target = target;
  const auto* p = reinterpret_cast<const unsigned char*>(values.data());
  data.insert(data.end(), p, p + view.byteLength);
  model->bufferViews.push_back(view);
  return static_cast<int>(model->bufferViews.size() - 1);
}

int add_accessor(tinygltf::Accessor accessor, tinygltf::Model* model) {
  model->accessors.push_back(std::move(accessor));
  return static_cast<int>(model->accessors.size() - 1);
}

// A float accessor over a new view of `values`, with the bounds glTF asks
// for (exact: a float converts to double without rounding).
int add_floats(const std::vector<float>& values, int type, int target, tinygltf::Model* model) {
  const size_t width = type == TINYGLTF_TYPE_VEC3 ? kVec3 : 1;
  tinygltf::Accessor a;
  a.bufferView = add_view(values, target, model);
  a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
  a.type = type;
  a.count = values.size() / width;
  a.minValues.assign(width, 0);
  a.maxValues.assign(width, 0);
  for (size_t i = 0; i < values.size(); ++i) {
    const size_t k = i % width;
    if (i < width || values[i] < a.minValues[k]) a.minValues[k] = values[i];
    if (i < width || values[i] > a.maxValues[k]) a.maxValues[k] = values[i];
  }
  return add_accessor(std::move(a), model);
}

std::vector<float> coordinates(const std::vector<Triangle>& triangles) {
  std::vector<float> out;
  out.reserve(triangles.size() * 9);
  for (const Triangle& t : triangles) out.insert(out.end(), t.c, t.c + 9);
  return out;
}

// The frames the animation shows, in order: each key k shows frame
// order[k] at time k / fps. The last key is the extra one that lets the
// frame before it last a whole frame time.
std::vector<size_t> key_frames(size_t n, bool bounce) {
  std::vector<size_t> order;
  for (size_t i = 0; i < n; ++i) order.push_back(i);
  if (bounce) {
    for (size_t i = n - 1; i-- > 1;) order.push_back(i);
    order.push_back(0);
  } else {
    order.push_back(n - 1);
  }
  return order;
}

// The animation of the weights, its output a sparse accessor: all zeros
// but a 1 per key that shows a target (frame 0 has none).
void add_animation(size_t frames, const MorphTiming& timing, tinygltf::Model* model) {
  const size_t targets = frames - 1;
  const std::vector<size_t> order = key_frames(frames, timing.bounce);
  std::vector<float> times;
  std::vector<uint32_t> ones_at;
  for (size_t k = 0; k < order.size(); ++k) {
    times.push_back(static_cast<float>(static_cast<double>(k) / timing.fps));
    if (order[k] > 0) ones_at.push_back(static_cast<uint32_t>(k * targets + order[k] - 1));
  }
  const int input = add_floats(times, TINYGLTF_TYPE_SCALAR, 0, model);

  tinygltf::Accessor weights;
  weights.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
  weights.type = TINYGLTF_TYPE_SCALAR;
  weights.count = order.size() * targets;
  weights.sparse.isSparse = true;
  weights.sparse.count = static_cast<int>(ones_at.size());
  weights.sparse.indices.bufferView = add_view(ones_at, 0, model);
  weights.sparse.indices.byteOffset = 0;
  weights.sparse.indices.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
  weights.sparse.values.bufferView = add_view(std::vector<float>(ones_at.size(), 1.0f), 0, model);
  weights.sparse.values.byteOffset = 0;
  // The bounds of the values as they are once the ones are in place.
  weights.minValues = {0.0};
  weights.maxValues = {1.0};
  const int output = add_accessor(std::move(weights), model);

  tinygltf::AnimationSampler sampler;
  sampler.input = input;
  sampler.output = output;
  sampler.interpolation = "STEP";
  tinygltf::AnimationChannel channel;
  channel.sampler = 0;
  channel.target_node = 0;
  channel.target_path = "weights";
  tinygltf::Animation animation;
  animation.name = "morph";
  animation.samplers.push_back(sampler);
  animation.channels.push_back(channel);
  model->animations.push_back(std::move(animation));
}

}  // namespace

bool parse_fps(const std::string& text, double* fps) {
  double v;
  if (!parse_real(text, &v) || !(v > 0) || !(v <= kMaxFps)) return false;
  *fps = v;
  return true;
}

std::string morph_frame_name(const std::string& path) {
  return cp437_to_utf8(utf8_to_cp437(file_stem(path)));
}

size_t remove_unseen_triangles(std::vector<MorphFrame>* frames) {
  if (frames->empty()) return 0;
  const size_t n = (*frames)[0].triangles.size();
  std::vector<bool> seen(n, false);
  for (const MorphFrame& f : *frames) {
    for (size_t t = 0; t < n; ++t) seen[t] = seen[t] || !is_point_triangle(f.triangles[t]);
  }
  size_t kept = 0;
  for (MorphFrame& f : *frames) {
    kept = 0;
    for (size_t t = 0; t < n; ++t) {
      if (seen[t]) f.triangles[kept++] = f.triangles[t];
    }
    f.triangles.resize(kept);
  }
  return n - kept;
}

namespace {

// Whether the frames can go into one glTF file: as many triangles each,
// and not beyond the file's counts. Sets `*size` to the bytes of its
// buffer.
Status check_frames(const std::vector<MorphFrame>& frames, const MorphTiming& timing,
                    const std::string& name, uint64_t* size) {
  if (frames.empty()) return Status::error(name + ": no frames");
  const size_t count = frames[0].triangles.size();
  for (const MorphFrame& f : frames) {
    if (f.triangles.size() != count) {
      return Status::error(name + ": frame \"" + f.name + "\" has " +
                           std::to_string(f.triangles.size()) + " triangles, frame \"" +
                           frames[0].name + "\" " + std::to_string(count) +
                           ": the frames of an animation must have as many");
    }
  }
  const uint64_t keys = frames.size() + (timing.bounce ? frames.size() - 1 : 1);
  *size = uint64_t{count} * 9 * sizeof(float) * frames.size() + keys * 3 * sizeof(float);
  if (*size > kMaxBufferBytes) {
    return Status::error(name + ": " + std::to_string(frames.size()) + " frames of " +
                         std::to_string(count) +
                         " triangles are more than a glTF file holds here (2 GiB)");
  }
  return Status();
}

// Not glTF's default material, which is all metal and shows black in a
// player without an environment to reflect; and both faces, as a triangle
// file says nothing of which side is outside.
void add_material(tinygltf::Model* model) {
  tinygltf::Material material;
  material.name = "tweenoid";
  material.pbrMetallicRoughness.baseColorFactor = {kGrey, kGrey, kGrey, 1.0};
  material.pbrMetallicRoughness.metallicFactor = 0.0;
  material.pbrMetallicRoughness.roughnessFactor = kRoughness;
  material.doubleSided = true;
  model->materials.push_back(std::move(material));
}

// The mesh of frame 0, every other frame a morph target of its vertices
// (the difference from frame 0), named after its file.
void add_morph_mesh(const std::vector<MorphFrame>& frames, tinygltf::Model* model) {
  const size_t count = frames[0].triangles.size();
  const std::vector<float> base = coordinates(frames[0].triangles);
  tinygltf::Primitive primitive;
  primitive.mode = TINYGLTF_MODE_TRIANGLES;
  primitive.material = 0;
  primitive.attributes["POSITION"] =
      add_floats(base, TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER, model);
  tinygltf::Mesh mesh;
  mesh.name = frames[0].name;
  std::vector<float> delta(base.size());
  tinygltf::Value::Array target_names;
  for (size_t f = 1; f < frames.size(); ++f) {
    const std::vector<Triangle>& tris = frames[f].triangles;
    for (size_t t = 0; t < count; ++t) {
      for (int i = 0; i < 9; ++i) delta[9 * t + i] = tris[t].c[i] - base[9 * t + i];
    }
    primitive.targets.push_back(
        {{"POSITION", add_floats(delta, TINYGLTF_TYPE_VEC3, TINYGLTF_TARGET_ARRAY_BUFFER, model)}});
    target_names.emplace_back(frames[f].name);
    mesh.weights.push_back(0.0);
  }
  if (frames.size() > 1) {
    // The names players and Blender give the targets (its shape keys).
    tinygltf::Value::Object extras;
    extras["targetNames"] = tinygltf::Value(std::move(target_names));
    mesh.extras = tinygltf::Value(std::move(extras));
  }
  mesh.primitives.push_back(std::move(primitive));
  model->meshes.push_back(std::move(mesh));
}

// The scene: one node holding the mesh.
void add_scene(const std::string& node_name, tinygltf::Model* model) {
  tinygltf::Node node;
  node.mesh = 0;
  node.name = node_name;
  model->nodes.push_back(std::move(node));
  tinygltf::Scene scene;
  scene.nodes = {0};
  model->scenes.push_back(std::move(scene));
  model->defaultScene = 0;
}

}  // namespace

Status morph_gltf_bytes(const std::vector<MorphFrame>& frames, const MorphTiming& timing,
                        bool binary, const std::string& name, std::string* bytes) {
  uint64_t size = 0;
  const Status checked = check_frames(frames, timing, name, &size);
  if (!checked.ok()) return checked;

  tinygltf::Model model;
  model.asset.generator = "tweenoid-convert " TWEENOID_VERSION;
  model.buffers.resize(1);
  model.buffers[0].data.reserve(size);
  add_material(&model);
  add_morph_mesh(frames, &model);
  add_scene(frames[0].name, &model);
  if (frames.size() > 1) add_animation(frames.size(), timing, &model);

  std::ostringstream out;
  tinygltf::TinyGLTF writer;
  if (!writer.WriteGltfSceneToStream(&model, out, /*prettyPrint=*/!binary, binary)) {
    return Status::error(name + ": the glTF writer failed");
  }
  *bytes = out.str();
  return Status();
}

}  // namespace tweenoid
