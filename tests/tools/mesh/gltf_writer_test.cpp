/*
 * Writes small morphs to glTF bytes in memory with morph_gltf_bytes and checks what a reader gets
 * back. Hand-made triangle frames go through share_vertices into one SharedMesh, the writer turns
 * that into text or binary glTF, and read_gltf_model parses the result. morph_frames then rebuilds
 * each frame corner by corner, so it can be compared with the input flattened by coordinates().
 * Other tests cover a single frame, a mesh with no frames and the verdict of an external
 * validator, which needs the bytes on disk and is skipped where it isn't installed.
 */
#include "mesh/gltf_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gltf_reading.h"
#include "gltf_validation.h"
#include "support/status_assertions.h"
#include "support/temp_dir.h"

namespace tweenoid {
namespace {

// Three frames of two triangles that share an edge. Frame 2 holds a
// coordinate (0.0001 over 1) whose difference from frame 0 is not exact
// in single precision.
std::vector<std::vector<Triangle>> three_frames() {
  // Corners correspond by position across the frames. The shared edge's ends move alike in both
  // triangles in each frame, so six corners can reduce to four points; moving just one copy would
  // break the count of 4 expected below.
  return {
      {{{0, 0, 0, 1, 0, 0, 0, 1, 0}}, {{1, 0, 0, 1, 1, 0, 0, 1, 0}}},
      {{{0, 0, 0.5f, 1, 0, 0.5f, 0, 1, 0.5f}}, {{1, 0, 0.5f, 1, 1, 1.5f, 0, 1, 0.5f}}},
      {{{-3, 0, 0, 0.0001f, 0, 0, 0, 1e6f, 0}}, {{0.0001f, 0, 0, 1, 2, 1, 0, 1e6f, 0}}},
  };
}
// In frame order: the first becomes the mesh's name and the rest name the morph targets.
const std::vector<std::string> kNames = {"morph000", "morph001", "morph002"};

// Passes pointers to the frames rather than copies, so `frames` has to outlive the call.
SharedMesh mesh_of(const std::vector<std::vector<Triangle>>& frames) {
  std::vector<const std::vector<Triangle>*> views;
  for (const auto& f : frames) views.push_back(&f);
  return share_vertices(views, 1);
}

// Nine floats a triangle, 18 for a frame here, in the corner order that morph_frames returns.
std::vector<float> coordinates(const std::vector<Triangle>& f) {
  std::vector<float> out;
  for (const Triangle& t : f) out.insert(out.end(), t.c, t.c + 9);
  return out;
}

TEST(MorphGltfTest, ThreeFramesReadBackAsTargetsShownOneAtATime) {
  const std::vector<std::vector<Triangle>> frames = three_frames();
  const SharedMesh mesh = mesh_of(frames);
  const struct {
    bool binary, bounce;
    double fps;
    std::vector<int> shown;  // the frame of each key, the closing one last
  } cases[] = {
      {true, false, 24, {0, 1, 2, 2}},
      {false, false, 10, {0, 1, 2, 2}},
      {true, true, 24, {0, 1, 2, 1, 0}},
  };
  // Three frames give four keys, or five with bounce. Under STEP a key's value holds until the
  // next, so the closing key is what gives the last frame its duration: at 24 fps it falls at 3/24
  // = 0.125 s.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.binary ? "glb" : "gltf") + (c.bounce ? " bounce" : ""));
    std::string bytes;
    ASSERT_TRUE(
        is_ok(morph_gltf_bytes(mesh, kNames, MorphTiming{c.fps, c.bounce}, c.binary, "m", &bytes)));
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(bytes.rfind(c.binary ? "glTF" : "{", 0), 0u);
    const tinygltf::Model m = read_gltf_model(bytes, c.binary);
    EXPECT_TRUE(m.extensionsUsed.empty());
    ASSERT_EQ(m.meshes.size(), 1u);
    ASSERT_EQ(m.meshes[0].primitives.size(), 1u);
    const tinygltf::Primitive& p = m.meshes[0].primitives[0];
    // The four points of the two triangles, shared along their edge.
    ASSERT_GE(p.indices, 0);
    EXPECT_EQ(m.accessors[static_cast<size_t>(p.attributes.at("POSITION"))].count, mesh.vertices());
    EXPECT_EQ(mesh.points, 4u);
    ASSERT_EQ(p.targets.size(), 2u);
    const std::vector<std::vector<float>> back = morph_frames(m);
    ASSERT_EQ(back.size(), frames.size());
    for (size_t k = 0; k < frames.size(); ++k) {
      const std::vector<float> want = coordinates(frames[k]);
      ASSERT_EQ(back[k].size(), want.size());
      for (size_t i = 0; i < want.size(); ++i) {
        // Exact but where the difference is not a float (0.0001 over 1).
        const float slack = want[i] == 0.0001f ? std::nextafter(1.0f, 2.0f) - 1.0f : 0;
        EXPECT_NEAR(back[k][i], want[i], slack) << "frame " << k << " coordinate " << i;
      }
    }
    // Normals in every frame, of unit length as a player forms them, and
    // those of frame 1 as the triangles there have them.
    const std::vector<std::vector<float>> normals = morph_frames(m, "NORMAL");
    ASSERT_EQ(normals.size(), frames.size());
    for (const std::vector<float>& f : normals) {
      for (size_t i = 0; i < f.size(); i += 3)
        EXPECT_NEAR(std::hypot(f[i], f[i + 1], f[i + 2]), 1, 1e-6);
    }
    // Element 2 is the z of the first corner, which the tilted second triangle doesn't touch, so
    // its slope can't bend this normal.
    EXPECT_NEAR(normals[1][2], 1, 1e-6);  // the flat first triangle faces +z
    // Frame 0 is the base mesh and not a target, so three frames leave two names.
    const tinygltf::Value& names = m.meshes[0].extras.Get("targetNames");
    ASSERT_EQ(names.ArrayLen(), 2u);
    EXPECT_EQ(names.Get(0).Get<std::string>(), "morph001");
    EXPECT_EQ(names.Get(1).Get<std::string>(), "morph002");
    EXPECT_EQ(m.meshes[0].name, "morph000");

    ASSERT_EQ(m.animations.size(), 1u);
    const tinygltf::Animation& a = m.animations[0];
    ASSERT_EQ(a.channels.size(), 1u);
    EXPECT_EQ(a.channels[0].target_path, "weights");
    EXPECT_EQ(a.channels[0].target_node, 0);
    EXPECT_EQ(m.nodes[0].mesh, 0);
    const tinygltf::AnimationSampler& s = a.samplers[static_cast<size_t>(a.channels[0].sampler)];
    EXPECT_EQ(s.interpolation, "STEP");
    const std::vector<float> times = accessor_floats(m, s.input);
    const std::vector<float> weights = accessor_floats(m, s.output);
    ASSERT_EQ(times.size(), c.shown.size());
    ASSERT_EQ(weights.size(), 2 * times.size());
    for (size_t k = 0; k < times.size(); ++k) {
      // Divided in double and rounded once to float; the comparison is exact.
      EXPECT_EQ(times[k], static_cast<float>(k / c.fps)) << k;
      for (size_t t = 0; t < 2; ++t) {
        // Each key stores two weights, one per target. Frame 0 is both at zero, and frame 2 is 0
        // then 1.
        EXPECT_EQ(weights[2 * k + t], static_cast<int>(t) + 1 == c.shown[k] ? 1.0f : 0.0f)
            << "key " << k;
      }
    }
  }
}

TEST(MorphGltfTest, OneFrameIsTheObjectAlone) {
  // A copy, because a reference into the temporary list would dangle.
  const std::vector<Triangle> object = three_frames()[0];
  std::string bytes;
  ASSERT_TRUE(
      is_ok(morph_gltf_bytes(share_vertices(object), {"it"}, MorphTiming{}, true, "m", &bytes)));
  const tinygltf::Model m = read_gltf_model(bytes, true);
  EXPECT_TRUE(m.animations.empty());
  EXPECT_TRUE(m.meshes[0].primitives[0].targets.empty());
  // With no target to add, the floats must match exactly.
  EXPECT_EQ(morph_frames(m), std::vector<std::vector<float>>{coordinates(object)});
}

TEST(MorphGltfTest, AMeshWithoutFramesIsRefused) {
  std::string bytes;
  const Status error = morph_gltf_bytes(SharedMesh{}, {}, MorphTiming{}, true, "m.glb", &bytes);
  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.message(), "m.glb: no frames");
}

// Khronos' validator finds neither an error nor a warning in any form.
TEST(MorphGltfTest, TheValidatorFindsNothingWrong) {
  if (!gltf_validator_available()) GTEST_SKIP() << gltf_validator_missing();
  TempDir scratch;
  const struct {
    const char* name;
    size_t frames;
    MorphTiming timing;
  } cases[] = {
      {"three.glb", 3, {}},
      {"three.gltf", 3, {12, true}},
      {"one.glb", 1, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<Triangle>> frames = three_frames();
    // Keeps the leading frames, so `frames` can't exceed the three that exist; the names are cut
    // to the same number.
    frames.resize(c.frames);
    const std::vector<std::string> names(kNames.begin(), kNames.begin() + c.frames);
    std::string bytes;
    ASSERT_TRUE(is_ok(morph_gltf_bytes(mesh_of(frames), names, c.timing,
                                       std::string(c.name).find(".glb") != std::string::npos,
                                       c.name, &bytes)));
    const GltfValidation v = validate_gltf(scratch.write(c.name, bytes));
    EXPECT_TRUE(v.ran) << v.report;
    // A count absent from the report reads as -1 and fails here too.
    EXPECT_EQ(v.errors, 0) << c.name << ": " << v.report;
    EXPECT_EQ(v.warnings, 0) << c.name << ": " << v.report;
  }
}

}  // namespace
}  // namespace tweenoid
