#include "mesh/gltf_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

#include "companion/command_line.h"
#include "mesh/base64.h"
#include "text/cp437.h"
#include "text/file_names.h"

namespace tweenoid {

namespace {

// GLB keeps its lengths in 32 bits, and players load a buffer whole: stay
// well inside both.
constexpr uint64_t kMaxBufferBytes = uint64_t{1} << 31;
constexpr uint32_t kGlbMagic = 0x46546C67;  // "glTF"
constexpr uint32_t kGlbVersion = 2;
constexpr uint32_t kJsonChunk = 0x4E4F534A;  // "JSON"
constexpr uint32_t kBinChunk = 0x004E4942;   // "BIN\0"
constexpr size_t kGlbHeaderBytes = 12;
constexpr size_t kChunkHeaderBytes = 8;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
constexpr int kUnsignedShort = 5123;
constexpr int kUnsignedInt = 5125;
constexpr int kFloat = 5126;
constexpr int kTriangles = 4;
// Indices of 16 bits serve meshes of up to this many vertices.
constexpr size_t kMaxShortIndexVertices = 65535;
// The material: a light grey, matte.
constexpr char kMaterial[] =
    "{\"name\":\"tweenoid\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[0.8,0.8,0.8,1],"
    "\"metallicFactor\":0,\"roughnessFactor\":0.75},\"doubleSided\":true}";
constexpr char kDataUri[] = "data:application/octet-stream;base64,";
// The values written to the buffer a piece at a time.
constexpr size_t kPieceFloats = 3 * 4096;

// The shortest text that reads back as the same float.
std::string number(float v) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  return std::string(buf, end);
}

std::string json_string(const std::string& utf8) {
  std::string out = "\"";
  for (const char ch : utf8) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + "\"";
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

// Where the buffer's bytes go (in the processor's byte order, which glTF's
// little-endian one is on every processor the companions are built for): into the GLB's binary
// chunk as they are, or into a .gltf's data URI as base64, three bytes at a time.
class Sink {
 public:
  Sink(std::string* out, bool base64) : out_(out), base64_(base64) {}
  void append(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    if (!base64_) {
      out_->append(p, size);
      return;
    }
    carry_.append(p, size);
    const size_t whole = carry_.size() / 3 * 3;
    append_base64(std::string_view(carry_).substr(0, whole), out_);
    carry_.erase(0, whole);
  }
  void pad_to_4(size_t written) {
    static const char kZeros[4] = {0, 0, 0, 0};
    append(kZeros, (4 - written % 4) % 4);
  }
  void finish() {
    if (base64_) append_base64(carry_, out_);
    carry_.clear();
  }

 private:
  std::string* out_;
  bool base64_;
  std::string carry_;
};

// The file's plan: the views of the buffer in order, the JSON of its
// accessors, and the code that writes each view's bytes.
class Layout {
 public:
  // Adds a view of `size` bytes (padded to 4 in the buffer) written by
  // `write`; returns its number.
  int add_view(size_t size, int target, std::function<void(Sink&)> write) {
    std::string v = "{\"buffer\":0,\"byteOffset\":" + std::to_string(length_) +
                    ",\"byteLength\":" + std::to_string(size);
    if (target != 0) v += ",\"target\":" + std::to_string(target);
    views_.push_back(v + "}");
    writers_.push_back({size, std::move(write)});
    length_ += (size + 3) & ~size_t{3};
    return static_cast<int>(views_.size() - 1);
  }
  int add_accessor(std::string json) {
    accessors_.push_back(std::move(json));
    return static_cast<int>(accessors_.size() - 1);
  }
  uint64_t length() const { return length_; }
  const std::vector<std::string>& views() const { return views_; }
  const std::vector<std::string>& accessors() const { return accessors_; }
  void write(Sink& sink) const {
    for (const auto& w : writers_) {
      w.second(sink);
      sink.pad_to_4(w.first);
    }
  }

 private:
  uint64_t length_ = 0;
  std::vector<std::string> views_;
  std::vector<std::string> accessors_;
  std::vector<std::pair<size_t, std::function<void(Sink&)>>> writers_;
};

std::string join(const std::vector<std::string>& items, const char* between) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? between : "") + items[i];
  return out;
}

// A vec3 float accessor of the mesh's vertices: what `value` gives for
// each, written a piece at a time; with its bounds when `bounded` (glTF
// asks for them on positions).
using Vec3Of = std::function<void(uint32_t vertex, float* xyz)>;
int add_vec3(const SharedMesh& mesh, Vec3Of value, bool bounded, Layout* layout) {
  const uint32_t count = static_cast<uint32_t>(mesh.vertices());
  const int view = layout->add_view(size_t{count} * 12, kArrayBuffer, [value, count](Sink& sink) {
    std::vector<float> piece;
    piece.reserve(kPieceFloats);
    for (uint32_t v = 0; v < count; ++v) {
      float xyz[3];
      value(v, xyz);
      piece.insert(piece.end(), xyz, xyz + 3);
      if (piece.size() == kPieceFloats || v + 1 == count) {
        sink.append(piece.data(), piece.size() * sizeof(float));
        piece.clear();
      }
    }
  });
  std::string a = "{\"bufferView\":" + std::to_string(view) +
                  ",\"componentType\":" + std::to_string(kFloat) +
                  ",\"count\":" + std::to_string(count) + ",\"type\":\"VEC3\"";
  if (bounded) {
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (uint32_t v = 0; v < count; ++v) {
      float xyz[3];
      value(v, xyz);
      for (int i = 0; i < 3; ++i) {
        if (v == 0 || xyz[i] < lo[i]) lo[i] = xyz[i];
        if (v == 0 || xyz[i] > hi[i]) hi[i] = xyz[i];
      }
    }
    a += ",\"min\":[" + number(lo[0]) + "," + number(lo[1]) + "," + number(lo[2]) + "],\"max\":[" +
         number(hi[0]) + "," + number(hi[1]) + "," + number(hi[2]) + "]";
  }
  return layout->add_accessor(a + "}");
}

// The triangles' corners, in 16 bits where they reach.
int add_indices(const SharedMesh& mesh, Layout* layout) {
  const bool shorts = mesh.vertices() <= kMaxShortIndexVertices;
  const size_t width = shorts ? 2 : 4;
  const int view = layout->add_view(
      mesh.indices.size() * width, kElementArrayBuffer, [&mesh, shorts](Sink& sink) {
        if (!shorts) {
          sink.append(mesh.indices.data(), mesh.indices.size() * sizeof(uint32_t));
          return;
        }
        std::vector<uint16_t> piece(mesh.indices.begin(), mesh.indices.end());
        sink.append(piece.data(), piece.size() * sizeof(uint16_t));
      });
  return layout->add_accessor(
      "{\"bufferView\":" + std::to_string(view) +
      ",\"componentType\":" + std::to_string(shorts ? kUnsignedShort : kUnsignedInt) +
      ",\"count\":" + std::to_string(mesh.indices.size()) + ",\"type\":\"SCALAR\"}");
}

// The animation of the weights, its output a sparse accessor: all zeros
// but a 1 per key that shows a target (frame 0 has none). Returns its JSON.
std::string add_animation(size_t frames, const MorphTiming& timing, Layout* layout) {
  const size_t targets = frames - 1;
  const std::vector<size_t> order = key_frames(frames, timing.bounce);
  auto times = std::make_shared<std::vector<float>>();
  auto ones_at = std::make_shared<std::vector<uint32_t>>();
  for (size_t k = 0; k < order.size(); ++k) {
    times->push_back(static_cast<float>(static_cast<double>(k) / timing.fps));
    if (order[k] > 0) ones_at->push_back(static_cast<uint32_t>(k * targets + order[k] - 1));
  }
  const int time_view = layout->add_view(times->size() * 4, 0, [times](Sink& sink) {
    sink.append(times->data(), times->size() * sizeof(float));
  });
  const int input = layout->add_accessor("{\"bufferView\":" + std::to_string(time_view) +
                                         ",\"componentType\":" + std::to_string(kFloat) +
                                         ",\"count\":" + std::to_string(times->size()) +
                                         ",\"type\":\"SCALAR\",\"min\":[" + number(times->front()) +
                                         "],\"max\":[" + number(times->back()) + "]}");
  const int index_view = layout->add_view(ones_at->size() * 4, 0, [ones_at](Sink& sink) {
    sink.append(ones_at->data(), ones_at->size() * sizeof(uint32_t));
  });
  const int one_view = layout->add_view(ones_at->size() * 4, 0, [ones_at](Sink& sink) {
    const std::vector<float> ones(ones_at->size(), 1.0f);
    sink.append(ones.data(), ones.size() * sizeof(float));
  });
  // The bounds of the values as they are once the ones are in place.
  const int output =
      layout->add_accessor("{\"componentType\":" + std::to_string(kFloat) +
                           ",\"count\":" + std::to_string(order.size() * targets) +
                           ",\"type\":\"SCALAR\",\"min\":[0],\"max\":[1],\"sparse\":{\"count\":" +
                           std::to_string(ones_at->size()) +
                           ",\"indices\":{\"bufferView\":" + std::to_string(index_view) +
                           ",\"componentType\":" + std::to_string(kUnsignedInt) +
                           "},\"values\":{\"bufferView\":" + std::to_string(one_view) + "}}}");
  return "{\"name\":\"morph\",\"samplers\":[{\"input\":" + std::to_string(input) +
         ",\"output\":" + std::to_string(output) +
         ",\"interpolation\":\"STEP\"}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":0,"
         "\"path\":\"weights\"}}]}";
}

// The buffer's length for `mesh` and its animation, as add_*() lay it out.
uint64_t buffer_length(const SharedMesh& mesh, const MorphTiming& timing) {
  const uint64_t width = mesh.vertices() <= kMaxShortIndexVertices ? 2 : 4;
  const uint64_t frames = mesh.frames();
  const uint64_t keys = frames + (timing.bounce ? frames - 1 : 1);
  return ((width * mesh.indices.size() + 3) & ~uint64_t{3}) + frames * 24 * mesh.vertices() +
         keys * 3 * 4;
}

void put_u32(uint32_t v, std::string* out) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(v >> (8 * i) & 0xFF));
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

Status morph_gltf_bytes(const SharedMesh& mesh, const std::vector<std::string>& names,
                        const MorphTiming& timing, bool binary, const std::string& name,
                        std::string* bytes) {
  const size_t frames = mesh.frames();
  if (frames == 0 || names.size() != frames) return Status::error(name + ": no frames");
  if (buffer_length(mesh, timing) > kMaxBufferBytes) {
    return Status::error(name + ": " + std::to_string(frames) + " frames of " +
                         std::to_string(mesh.triangles()) +
                         " triangles are more than a glTF file holds here (2 GiB)");
  }
  Layout layout;
  const int indices = add_indices(mesh, &layout);
  const int position = add_vec3(
      mesh, [&mesh](uint32_t v, float* xyz) { std::memcpy(xyz, mesh.position(0, v), 12); }, true,
      &layout);
  const std::vector<float>& normals0 = mesh.normals[0];
  const int normal = add_vec3(
      mesh, [&normals0](uint32_t v, float* xyz) { std::memcpy(xyz, &normals0[3 * size_t{v}], 12); },
      false, &layout);
  std::vector<std::string> targets, target_names, weights;
  for (size_t f = 1; f < frames; ++f) {
    const int p = add_vec3(
        mesh,
        [&mesh, f](uint32_t v, float* xyz) {
          const float* at = mesh.position(f, v);
          const float* base = mesh.position(0, v);
          for (int i = 0; i < 3; ++i) xyz[i] = at[i] - base[i];
        },
        true, &layout);
    const std::vector<float>& nf = mesh.normals[f];
    const int n = add_vec3(
        mesh,
        [&nf, &normals0](uint32_t v, float* xyz) {
          for (int i = 0; i < 3; ++i) xyz[i] = nf[3 * size_t{v} + i] - normals0[3 * size_t{v} + i];
        },
        false, &layout);
    targets.push_back("{\"POSITION\":" + std::to_string(p) + ",\"NORMAL\":" + std::to_string(n) +
                      "}");
    target_names.push_back(json_string(names[f]));
    weights.push_back("0");
  }
  std::string animation;
  if (frames > 1) animation = add_animation(frames, timing, &layout);

  std::string json = "{\n\"asset\":{\"generator\":\"tweenoid-convert " TWEENOID_VERSION
                     "\",\"version\":\"2.0\"},\n\"scene\":0,\n\"scenes\":[{\"nodes\":[0]}],\n"
                     "\"nodes\":[{\"mesh\":0,\"name\":" +
                     json_string(names[0]) + "}],\n\"meshes\":[{\"name\":" + json_string(names[0]) +
                     ",\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) +
                     ",\"NORMAL\":" + std::to_string(normal) +
                     "},\"indices\":" + std::to_string(indices) +
                     ",\"material\":0,\"mode\":" + std::to_string(kTriangles);
  if (frames > 1) {
    json += ",\n\"targets\":[" + join(targets, ",\n") + "]}],\n\"weights\":[" + join(weights, ",") +
            "],\n\"extras\":{\"targetNames\":[\n" + join(target_names, ",\n") + "]}}],\n";
  } else {
    json += "}]}],\n";
  }
  json += "\"materials\":[" + std::string(kMaterial) + "],\n";
  json += "\"accessors\":[\n" + join(layout.accessors(), ",\n") + "],\n";
  json += "\"bufferViews\":[\n" + join(layout.views(), ",\n") + "],\n";
  if (frames > 1) json += "\"animations\":[" + animation + "],\n";
  json += "\"buffers\":[{\"byteLength\":" + std::to_string(layout.length());

  bytes->clear();
  if (!binary) {
    bytes->reserve(json.size() + layout.length() * 4 / 3 + 64);
    *bytes += json + ",\"uri\":\"" + kDataUri;
    Sink sink(bytes, true);
    layout.write(sink);
    sink.finish();
    *bytes += "\"}]\n}\n";
    return Status();
  }
  json += "}]\n}";
  json.append((4 - json.size() % 4) % 4, ' ');
  const uint64_t total =
      kGlbHeaderBytes + kChunkHeaderBytes + json.size() + kChunkHeaderBytes + layout.length();
  bytes->reserve(total);
  put_u32(kGlbMagic, bytes);
  put_u32(kGlbVersion, bytes);
  put_u32(static_cast<uint32_t>(total), bytes);
  put_u32(static_cast<uint32_t>(json.size()), bytes);
  put_u32(kJsonChunk, bytes);
  *bytes += json;
  put_u32(static_cast<uint32_t>(layout.length()), bytes);
  put_u32(kBinChunk, bytes);
  Sink sink(bytes, false);
  layout.write(sink);
  return Status();
}

}  // namespace tweenoid
