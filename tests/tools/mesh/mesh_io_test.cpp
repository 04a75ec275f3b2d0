#include "mesh/mesh_io.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/status_assertions.h"
#include "support/mesh_fixtures.h"
#include "support/temp_dir.h"

namespace tweenoid {
namespace {

// Every coordinate to the last bit, so that a failure shows what differs.
std::string dump(const std::vector<Triangle>& tris) {
  std::string s;
  char buf[32];
  for (const Triangle& t : tris) {
    for (int i = 0; i < 9; ++i) {
      std::snprintf(buf, sizeof buf, "%.9g%s", t.c[i], i == 8 ? "\n" : i % 3 == 2 ? " | " : " ");
      s += buf;
    }
  }
  return s;
}

// The file `name` in the zip archive `zip`, inflated: "" when it is not
// there.
std::string zip_entry(const std::string& zip, const std::string& name) {
  constexpr uint32_t kLocalHeader = 0x04034b50;
  auto u16 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(zip[at]) |
                                 static_cast<unsigned char>(zip[at + 1]) << 8);
  };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  for (size_t at = 0; at + 30 <= zip.size() && u32(at) == kLocalHeader;) {
    const uint32_t method = u16(at + 8), packed = u32(at + 18), size = u32(at + 22);
    const uint32_t name_length = u16(at + 26), extra = u16(at + 28);
    const size_t data = at + 30 + name_length + extra;
    if (zip.compare(at + 30, name_length, name) == 0) {
      if (method == 0) return zip.substr(data, size);
      std::string out(size, '\0');
      z_stream z{};
      inflateInit2(&z, -MAX_WBITS);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zip.data() + data));
      z.avail_in = packed;
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = size;
      inflate(&z, Z_FINISH);
      inflateEnd(&z);
      return out;
    }
    at = data + packed;
  }
  return "";
}

ImportedObject import(const std::string& bytes, const std::string& hint) {
  ImportedObject obj;
  EXPECT_TRUE(is_ok(import_mesh_memory(bytes, hint, "test." + hint, &obj)));
  return obj;
}

// A non-planar quad A B C D and its two triangles A B C, A C D.
const float kQuad[4][3] = {{0.5f, -1.25f, 2}, {3, -1.25f, 2}, {3, 4, 2}, {0.5f, 4, -2}};
const std::vector<Triangle> kQuadTriangles = {
    {{0.5f, -1.25f, 2, 3, -1.25f, 2, 3, 4, 2}},
    {{0.5f, -1.25f, 2, 3, 4, 2, 0.5f, 4, -2}},
};

void append_u32(uint32_t v, std::string* out) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(v >> (8 * i)));
}

void append_f32(float f, std::string* out) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  append_u32(bits, out);
}

// The quad's triangles as binary STL: an 80-byte header that does not start
// with "solid", the count, and per facet a normal, three vertices and a
// 16-bit attribute, all little-endian.
std::string binary_stl() {
  std::string s = "binary STL written by a test";
  s.resize(80, '\0');
  append_u32(2, &s);
  for (const Triangle& t : kQuadTriangles) {
    for (float n : {0.0f, 0.0f, 1.0f}) append_f32(n, &s);
    for (float c : t.c) append_f32(c, &s);
    s.append(2, '\0');
  }
  return s;
}

const char kAsciiStl[] =
    "solid quad\n"
    "  facet normal 0 0 1\n    outer loop\n"
    "      vertex 0.5 -1.25 2\n      vertex 3 -1.25 2\n      vertex 3 4 2\n"
    "    endloop\n  endfacet\n"
    "  facet normal 0 0 1\n    outer loop\n"
    "      vertex 0.5 -1.25 2\n      vertex 3 4 2\n      vertex 0.5 4 -2\n"
    "    endloop\n  endfacet\n"
    "endsolid quad\n";

const char kAsciiPly[] =
    "ply\nformat ascii 1.0\n"
    "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
    "element face 1\nproperty list uchar int vertex_indices\n"
    "end_header\n"
    "0.5 -1.25 2\n3 -1.25 2\n3 4 2\n0.5 4 -2\n"
    "4 0 1 2 3\n";

const char kOff[] = "OFF\n4 1 0\n0.5 -1.25 2\n3 -1.25 2\n3 4 2\n0.5 4 -2\n4 0 1 2 3\n";

const char kQuadObj[] = "v 0.5 -1.25 2\nv 3 -1.25 2\nv 3 4 2\nv 0.5 4 -2\nf 1 2 3 4\n";

// The buffer of the glTF fixtures: the quad's four vertices (48 bytes of
// floats) and the indices 0 1 2 0 2 3 (12 bytes of unsigned shorts).
const std::string kQuadBuffer =
    "data:application/octet-stream;base64,"
    "AAAAPwAAoL8AAABAAABAQAAAoL8AAABAAABAQAAAgEAAAABAAAAAPwAAgEAAAADAAAABAAIAAAACAAMA";

std::string gltf(const std::string& scenes_and_nodes, int meshes) {
  std::string s = "{\"asset\": {\"version\": \"2.0\"}, " + scenes_and_nodes + ", \"meshes\": [";
  for (int m = 0; m < meshes; ++m) {
    s += std::string(m ? ", " : "") +
         "{\"primitives\": [{\"attributes\": {\"POSITION\": 0}, \"indices\": 1}]}";
  }
  return s +
         "],\n"
         "\"buffers\": [{\"byteLength\": 60, \"uri\": \"" +
         kQuadBuffer +
         "\"}],\n"
         "\"bufferViews\": [{\"buffer\": 0, \"byteLength\": 48},"
         " {\"buffer\": 0, \"byteOffset\": 48, \"byteLength\": 12}],\n"
         "\"accessors\": [{\"bufferView\": 0, \"componentType\": 5126, \"count\": 4, \"type\": "
         "\"VEC3\","
         " \"min\": [0.5, -1.25, -2], \"max\": [3, 4, 2]},"
         " {\"bufferView\": 1, \"componentType\": 5123, \"count\": 6, \"type\": \"SCALAR\"}]}\n";
}

TEST(FormatFromNameTest, EndingsInAnyCase) {
  const struct {
    const char* name;
    FileFormat want;
  } cases[] = {
      {"frame000.raw", FileFormat::kTriangles},
      {"dir.obj/CUBE.RAW", FileFormat::kTriangles},
      {"cube.Obj", FileFormat::kObj},
      {"a.stl", FileFormat::kStl},
      {"a.PLY", FileFormat::kPly},
      {"a.gltf", FileFormat::kGltf},
      {"a.GLB", FileFormat::kGlb},
      {"a.off", FileFormat::kOff},
      {"a.Dae", FileFormat::kCollada},
      {"a.3MF", FileFormat::k3mf},
      {"a.x", FileFormat::kDirectX},
      {"a.fbx", FileFormat::kFbx},
      {"a.pov", FileFormat::kPov},
      {"a.INC", FileFormat::kPovInclude},
      {"raw", FileFormat::kOtherMesh},
      {"a.raw.bak", FileFormat::kOtherMesh},
      {"a.blend", FileFormat::kOtherMesh},
      {"a.xx", FileFormat::kOtherMesh},
  };
  for (const auto& c : cases) EXPECT_EQ(format_from_name(c.name), c.want) << c.name;
}

TEST(FormatFromNameTest, EndingsForTo) {
  const struct {
    const char* ending;
    FileFormat want;
  } cases[] = {
      {"glb", FileFormat::kGlb},         {".RAW", FileFormat::kTriangles},
      {"3ds", FileFormat::k3ds},         {"x", FileFormat::kDirectX},
      {"", FileFormat::kOtherMesh},      {".", FileFormat::kOtherMesh},
      {"a.glb", FileFormat::kOtherMesh}, {"lb", FileFormat::kOtherMesh},
  };
  for (const auto& c : cases) EXPECT_EQ(format_from_ending(c.ending), c.want) << c.ending;
  for (const FileFormat f : writable_formats()) {
    EXPECT_TRUE(writable(f));
    EXPECT_EQ(format_from_ending(ending_of(f)), f) << ending_of(f);
  }
  EXPECT_FALSE(writable(FileFormat::kOtherMesh));
}

TEST(ImportMeshTest, CubeObjGivesTwelveTrianglesAndCountsPointsAndLines) {
  const ImportedObject obj = import(kCubeObj, "obj");
  EXPECT_EQ(dump(obj.triangles), dump(cube_triangles()));
  EXPECT_EQ(obj.meshes, 1u);
  EXPECT_EQ(obj.points, 1u);
  EXPECT_EQ(obj.lines, 1u);
}

TEST(ImportMeshTest, EveryFormatGivesTheSameTriangles) {
  const struct {
    const char* hint;
    std::string bytes;
  } cases[] = {
      {"obj", kQuadObj},
      {"stl", kAsciiStl},
      {"stl", binary_stl()},
      {"ply", kAsciiPly},
      {"off", kOff},
      {"gltf", gltf("\"scene\": 0, \"scenes\": [{\"nodes\": [0]}], \"nodes\": [{\"mesh\": 0}]", 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hint);
    const ImportedObject obj = import(c.bytes, c.hint);
    EXPECT_EQ(dump(obj.triangles), dump(kQuadTriangles));
    EXPECT_EQ(obj.meshes, 1u);
  }
}

TEST(ImportMeshTest, NodeTransformsApplyInSceneOrder) {
  // Node 0 scales by 2 around its children: node 1 moves mesh 0 by +1 in x,
  // node 2 moves mesh 1 by 2^-7 in y (less than the 0.01 that the library's
  // IsIdentity() lets pass). Node 3, a second root after them, moves mesh 0
  // by +10 in z with a column-major matrix.
  const std::string file = gltf(
      "\"scene\": 0, \"scenes\": [{\"nodes\": [0, 3]}], \"nodes\": ["
      "{\"scale\": [2, 2, 2], \"children\": [1, 2]},"
      "{\"translation\": [1, 0, 0], \"mesh\": 0},"
      "{\"translation\": [0, 0.0078125, 0], \"mesh\": 1},"
      "{\"matrix\": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1], \"mesh\": 0}]",
      2);
  std::vector<Triangle> want;
  const float offsets[3][3] = {{2, 0, 0}, {0, 0.015625f, 0}, {0, 0, 10}};  // after the scale
  const float scales[3] = {2, 2, 1};
  for (int placement = 0; placement < 3; ++placement) {
    for (Triangle t : kQuadTriangles) {
      for (int i = 0; i < 9; ++i) t.c[i] = t.c[i] * scales[placement] + offsets[placement][i % 3];
      want.push_back(t);
    }
  }
  const ImportedObject obj = import(file, "gltf");
  EXPECT_EQ(dump(obj.triangles), dump(want));
  EXPECT_EQ(obj.meshes, 3u);
}

TEST(ImportMeshTest, AParentsTranslationMovesItsChildren) {
  // Node 0 moves by +5 in y around node 1, which moves the triangle
  // (0,0,0) (1,0,0) (0,1,0) by +1 in x: both translations apply.
  const std::string file =
      "{\"asset\": {\"version\": \"2.0\"}, \"scene\": 0, \"scenes\": [{\"nodes\": [0]}],\n"
      "\"nodes\": [{\"translation\": [0, 5, 0], \"children\": [1]}, {\"translation\": [1, 0, 0], "
      "\"mesh\": 0}],\n"
      "\"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}}]}],\n"
      "\"buffers\": [{\"byteLength\": 36, \"uri\": "
      "\"data:application/"
      "octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA\"}],\n"
      "\"bufferViews\": [{\"buffer\": 0, \"byteLength\": 36}],\n"
      "\"accessors\": [{\"bufferView\": 0, \"componentType\": 5126, \"count\": 3, \"type\": "
      "\"VEC3\","
      " \"min\": [0, 0, 0], \"max\": [1, 1, 0]}]}\n";
  const ImportedObject obj = import(file, "gltf");
  EXPECT_EQ(dump(obj.triangles), dump({{{1, 5, 0, 2, 5, 0, 1, 6, 0}}}));
}

TEST(ImportMeshTest, UnreadableFilesGiveTheNameAndTheLibrarysReason) {
  const struct {
    const char* hint;
    std::string bytes;
  } cases[] = {
      {"stl", binary_stl().substr(0, 120)},  // cut inside the first facet
      {"gltf", "{\"asset\": {\"version\": \"2.0\"}, \"meshes\": ["},
      {"ply", "ply\nformat ascii 1.0\nelement vertex\nend_header\n"},
      {"obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 7\n"},  // no vertex 7
      {"obj", "v 0 0 0\nv 1 0 0\nv nan inf 1\nf 1 2 3\n"},
  };
  for (const auto& c : cases) {
    ImportedObject obj;
    const Status imported = import_mesh_memory(c.bytes, c.hint, "broken", &obj);
    const std::string& error = imported.message();
    EXPECT_FALSE(imported.ok()) << c.bytes;
    EXPECT_EQ(error.rfind("broken: ", 0), 0u) << error;
    EXPECT_GT(error.size(), 10u) << error;
  }
}

TEST(LoadObjectTest, PicksTheReaderByTheEnding) {
  TempDir scratch;
  ImportedObject obj;
  // Thirteen numbers: the project's reader makes two triangles of them, the
  // second keeping the last five numbers of the first.
  ASSERT_TRUE(is_ok(load_object(scratch.write("t.RAW", "1 2 3 4 5 6 7 8 9\n10 11 12 13\n"), &obj)));
  EXPECT_EQ(dump(obj.triangles),
            dump({{{1, 2, 3, 4, 5, 6, 7, 8, 9}}, {{10, 11, 12, 13, 5, 6, 7, 8, 9}}}));
  EXPECT_EQ(obj.meshes, 0u);

  Status error = load_object(scratch.write("bad.raw", "1 2 3\n4 x\n"), &obj);
  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.message(), scratch.file("bad.raw") + ":2: not a number: \"x\"");
  error = load_object(scratch.file("missing.raw"), &obj);
  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.message(), scratch.file("missing.raw") + ": No such file or directory");

  ImportedObject cube;
  ASSERT_TRUE(is_ok(load_object(scratch.write("cube.obj", kCubeObj), &cube)));
  EXPECT_EQ(cube.triangles.size(), 12u);
  error = load_object(scratch.file("missing.obj"), &cube);
  EXPECT_FALSE(error.ok());
  EXPECT_EQ(error.message(), scratch.file("missing.obj") + ": No such file or directory");
}

TEST(RemovePointTrianglesTest, OnlyTrianglesCollapsedToOnePointGo) {
  std::vector<Triangle> tris = {
      {{0, 0, 0, 0, 0, 0, 0, 0, 0}},  // the origin triangle of an unequal morph
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}},     {{2, 2, 2, 2, 2, 2, 2, 2, 2}},  // a point elsewhere
      {{1, 1, 1, 1, 1, 1, 1, 1, 2}},      // two vertices at one point: a line, kept
      {{-0.0f, 0, 0, 0, 0, 0, 0, 0, 0}},  // -0 and 0 are one point
  };
  EXPECT_EQ(remove_point_triangles(&tris), 3u);
  EXPECT_EQ(dump(tris), dump({{{1, 2, 3, 4, 5, 6, 7, 8, 9}}, {{1, 1, 1, 1, 1, 1, 1, 1, 2}}}));
}

TEST(ExportMeshTest, EveryFormatRoundTrips) {
  const std::vector<Triangle> tris = {
      {{0.1f, -1234.5678f, 1e-3f, 12345.678f, 0, -0.00004f, 3, 3, 3}},
      {{3, 3, 3, -7.25f, 0.5f, 1e6f, 0.333333f, 2, -2}},
      {{5, 5, 5, 5, 5, 5, 5, 5, 6}},  // without area
  };
  // How near the triangles come back: to the last bit, to the four decimals
  // of a frame file, or (3MF) to six significant digits.
  enum Match { kExact, kFourDecimals, kSixDigits };
  const struct {
    FileFormat format;
    bool ascii;
    const char* hint;
    Match match;
    const char* starts;
  } cases[] = {
      {FileFormat::kObj, false, "obj", kExact, "#"},
      {FileFormat::kStl, false, "stl", kExact, ""},
      {FileFormat::kStl, true, "stl", kExact, "solid"},
      {FileFormat::kPly, false, "ply", kExact, "ply\nformat binary_little_endian"},
      {FileFormat::kPly, true, "ply", kExact, "ply\nformat ascii"},
      {FileFormat::kGltf, false, "gltf", kExact, "{"},
      {FileFormat::kGlb, false, "glb", kExact, "glTF"},
      {FileFormat::kOff, false, "off", kExact, "OFF\n9 3 0\n"},
      {FileFormat::kCollada, false, "dae", kExact, "<?xml"},
      {FileFormat::kX3d, false, "x3d", kExact, "<?xml"},
      {FileFormat::k3ds, false, "3ds", kExact, "MM"},
      {FileFormat::k3mf, false, "3mf", kSixDigits, "PK"},
      {FileFormat::kFbx, false, "fbx", kExact, "; FBX"},
      {FileFormat::kDirectX, false, "x", kExact, "xof "},
      {FileFormat::kAssbin, false, "assbin", kExact, "ASSIMP.binary-dump"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.hint) + (c.ascii ? " text" : ""));
    std::string bytes;
    ASSERT_TRUE(is_ok(export_mesh(tris, c.format, c.ascii, "out", &bytes)));
    EXPECT_EQ(bytes.rfind(c.starts, 0), 0u) << bytes.substr(0, 40);
    const ImportedObject back = import(bytes, c.hint);
    ASSERT_EQ(back.triangles.size(), tris.size());
    if (c.match == kExact) {
      EXPECT_EQ(dump(back.triangles), dump(tris));
    } else if (c.match == kFourDecimals) {
      EXPECT_EQ(triangle_file_bytes(back.triangles), triangle_file_bytes(tris));
    }
    for (size_t t = 0; c.match == kSixDigits && t < tris.size(); ++t) {
      for (int i = 0; i < 9; ++i) {
        const float want = tris[t].c[i];
        EXPECT_NEAR(back.triangles[t].c[i], want, 5e-6 * std::fabs(want)) << t << " " << i;
      }
    }
  }
}

TEST(ExportMeshTest, FilesStandAlone) {
  std::string bytes;
  ASSERT_TRUE(is_ok(export_mesh(cube_triangles(), FileFormat::kGltf, false, "out.gltf", &bytes)));
  EXPECT_NE(bytes.find("\"data:application/octet-stream;base64,"),
            std::string::npos);  // no separate .bin
  // Only the extensions it uses, which are none (the import library's own
  // glTF export names two it does not use).
  EXPECT_EQ(bytes.find("extensions"), std::string::npos);

  ASSERT_TRUE(is_ok(export_mesh(cube_triangles(), FileFormat::kObj, false, "out.obj", &bytes)));
  EXPECT_EQ(bytes.find("mtllib"), std::string::npos);  // no material file
  // One flat normal per side: without its own normals the library writes
  // smooth ones, and a viewer shows the cube rounded.
  size_t normals = 0;
  for (size_t at = 0; (at = bytes.find("\nvn ", at)) != std::string::npos; ++at) ++normals;
  EXPECT_EQ(normals, 6u);
  EXPECT_NE(bytes.find("\nvn 0 0 -1\n"), std::string::npos);

  ASSERT_TRUE(is_ok(export_mesh(cube_triangles(), FileFormat::kStl, false, "out.stl", &bytes)));
  EXPECT_EQ(bytes.size(), 84u + 12 * 50);  // binary: header, count, 50 bytes a facet

  // X3D: the cube's eight points, every node once, no empty texture.
  ASSERT_TRUE(is_ok(export_mesh(cube_triangles(), FileFormat::kX3d, false, "out.x3d", &bytes)));
  EXPECT_EQ(bytes.find("DEF="), std::string::npos);
  EXPECT_EQ(bytes.find("ImageTexture"), std::string::npos);
  EXPECT_NE(
      bytes.find("<IndexedFaceSet solid='false' creaseAngle='1.047198' coordIndex='0 1 2 -1\n"),
      std::string::npos)
      << bytes;
  EXPECT_NE(bytes.find("<Coordinate point='0 0 0,\n0 1 0,\n1 1 0,\n1 0 0,\n0 0 1,\n1 0 1,\n1 1 1,\n"
                       "0 1 1'/>"),
            std::string::npos);
}

// The 3D Manufacturing Format is Z-up, in millimetres: an object standing
// up along +y (as triangle files stand) is written standing along +z, and
// reads back as it was.
TEST(ExportMeshTest, ThreeMfStandsOnZ) {
  const std::vector<Triangle> standing = {{{0, 0, 0, 1, 0, 0, 0, 2, 0}}};
  std::string bytes;
  ASSERT_TRUE(is_ok(export_mesh(standing, FileFormat::k3mf, false, "out.3mf", &bytes)));
  const std::string model = zip_entry(bytes, "3D/3DModel.model");
  EXPECT_NE(model.find("unit=\"millimeter\""), std::string::npos) << model;
  EXPECT_NE(model.find("<vertex x=\"0\" y=\"0\" z=\"2\" />"), std::string::npos) << model;
  EXPECT_EQ(dump(import(bytes, "3mf").triangles), dump(standing));
}

}  // namespace
}  // namespace tweenoid
