// Reading back in a test the glTF files that the programs write, through
// tinygltf's loader: the model, an accessor's values (a sparse accessor's
// included, and indices) and the frames of a morph as a player forms them.
#ifndef TWEENOID_TESTS_TOOLS_MESH_GLTF_READING_H_
#define TWEENOID_TESTS_TOOLS_MESH_GLTF_READING_H_

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tweenoid {

inline tinygltf::Model read_gltf_model(const std::string& bytes, bool binary) {
  tinygltf::Model m;
  tinygltf::TinyGLTF loader;
  std::string err, warn;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned size = static_cast<unsigned>(bytes.size());
  const bool ok = binary ? loader.LoadBinaryFromMemory(&m, &err, &warn, data, size)
                         : loader.LoadASCIIFromString(&m, &err, &warn, bytes.data(), size, "");
  EXPECT_TRUE(ok) << err;
  EXPECT_EQ(warn, "");
  return m;
}

// The values of accessor `index` as floats, in order.
inline std::vector<float> accessor_floats(const tinygltf::Model& m, int index) {
  const tinygltf::Accessor& a = m.accessors[static_cast<size_t>(index)];
  const size_t width = a.type == TINYGLTF_TYPE_VEC3 ? 3 : 1;
  std::vector<float> out(a.count * width, 0.0f);
  auto bytes = [&](int view, size_t offset) {
    const tinygltf::BufferView& v = m.bufferViews[static_cast<size_t>(view)];
    return m.buffers[static_cast<size_t>(v.buffer)].data.data() + v.byteOffset + offset;
  };
  EXPECT_EQ(a.componentType, TINYGLTF_COMPONENT_TYPE_FLOAT);
  if (a.bufferView >= 0)
    std::memcpy(out.data(), bytes(a.bufferView, a.byteOffset), out.size() * sizeof(float));
  if (a.sparse.isSparse) {
    EXPECT_EQ(a.sparse.indices.componentType, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT);
    for (int i = 0; i < a.sparse.count; ++i) {
      uint32_t at;
      std::memcpy(&at, bytes(a.sparse.indices.bufferView, a.sparse.indices.byteOffset + 4 * i), 4);
      std::memcpy(&out[at * width],
                  bytes(a.sparse.values.bufferView, a.sparse.values.byteOffset + 4 * width * i),
                  4 * width);
    }
  }
  return out;
}

// The values of the index accessor `index` (16 or 32 bits).
inline std::vector<uint32_t> accessor_indices(const tinygltf::Model& m, int index) {
  const tinygltf::Accessor& a = m.accessors[static_cast<size_t>(index)];
  const tinygltf::BufferView& v = m.bufferViews[static_cast<size_t>(a.bufferView)];
  const unsigned char* p =
      m.buffers[static_cast<size_t>(v.buffer)].data.data() + v.byteOffset + a.byteOffset;
  std::vector<uint32_t> out(a.count);
  for (size_t i = 0; i < a.count; ++i) {
    if (a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
      uint16_t s;
      std::memcpy(&s, p + 2 * i, 2);
      out[i] = s;
    } else {
      EXPECT_EQ(a.componentType, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT);
      std::memcpy(&out[i], p + 4 * i, 4);
    }
  }
  return out;
}

// Every frame of the model's first mesh as a player shows it: the
// positions, then each morph target added to them in single precision,
// `attribute` ("POSITION", "NORMAL") of every triangle corner in order.
inline std::vector<std::vector<float>> morph_frames(const tinygltf::Model& m,
                                                    const std::string& attribute = "POSITION") {
  std::vector<std::vector<float>> frames;
  if (m.meshes.empty() || m.meshes[0].primitives.empty()) return frames;
  const tinygltf::Primitive& p = m.meshes[0].primitives[0];
  std::vector<std::vector<float>> by_vertex = {accessor_floats(m, p.attributes.at(attribute))};
  for (const auto& target : p.targets) {
    std::vector<float> f = accessor_floats(m, target.at(attribute));
    for (size_t i = 0; i < f.size() && i < by_vertex[0].size(); ++i) f[i] += by_vertex[0][i];
    by_vertex.push_back(f);
  }
  if (p.indices < 0) return by_vertex;
  const std::vector<uint32_t> corners = accessor_indices(m, p.indices);
  for (const std::vector<float>& f : by_vertex) {
    std::vector<float> out;
    for (const uint32_t v : corners)
      out.insert(out.end(), &f[3 * size_t{v}], &f[3 * size_t{v}] + 3);
    frames.push_back(out);
  }
  return frames;
}

}  // namespace tweenoid

#endif  // TWEENOID_TESTS_TOOLS_MESH_GLTF_READING_H_
