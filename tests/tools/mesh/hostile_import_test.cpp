// Mesh files made to hurt the import: each small file below once crashed
// the import library, ran for minutes, asked for gigabytes or read a file
// outside its folder. Each now ends in triangles or one message naming
// the file, and nothing outside the mesh file's folder is read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/isolated_import.h"
#include "mesh/mesh_io.h"
#include "support/status_assertions.h"
#include "support/mesh_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tweenoid {
namespace {

std::string u32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// glTF with one triangle, its buffer at `uri`.
std::string gltf_with_buffer(const std::string& uri) {
  return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
         "\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}"
         "],"
         "\"buffers\":[{\"byteLength\":36,\"uri\":\"" +
         uri +
         "\"}],\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],"
         "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\","
         "\"min\":[0,0,0],\"max\":[1,1,0]}]}";
}

// The buffer: the triangle (0,0,0) (1,0,0) (0,1,0).
std::string triangle_buffer() {
  const float c[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  return std::string(reinterpret_cast<const char*>(c), sizeof c);
}

// glTF nodes each the child of the one before.
std::string nested_gltf(int depth) {
  std::string nodes;
  for (int i = 0; i + 1 < depth; ++i) nodes += "{\"children\":[" + std::to_string(i + 1) + "]},";
  const std::string one = gltf_with_buffer(
      "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA");
  const size_t at = one.find("\"nodes\":[{") + 9;
  std::string s = one;
  s.insert(at, nodes);
  return s;
}

std::string nested_collada(int depth) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    open += "<node>";
    close += "</node>";
  }
  return "<?xml version=\"1.0\"?><COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
         "version=\"1.4.1\"><library_visual_scenes><visual_scene id=\"s\">" +
         open + close +
         "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/>"
         "</scene></COLLADA>";
}

// A GLB of 120 bytes whose first chunk says it holds 4 GB.
std::string glb_claiming_4gb() {
  std::string s =
      "glTF" + u32(2) + u32(120) + u32(0xFFFFFFF0u) + "JSON" + "{\"asset\":{\"version\":\"2.0\"}}";
  s.resize(120, ' ');
  return s;
}

// The zip's CRC-32 of `data`.
uint32_t crc32(const std::string& data) {
  uint32_t c = 0xFFFFFFFFu;
  for (const char ch : data) {
    c ^= static_cast<unsigned char>(ch);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// A 3MF package (a zip, stored) whose model says it unpacks to 4 GB.
std::string zip_entry(const std::string& name, const std::string& data, uint32_t claimed,
                      uint32_t offset, std::string* central) {
  auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  const std::string sizes =
      u32(crc32(data)) + u32(static_cast<uint32_t>(data.size())) + u32(claimed);
  const std::string common = u16(20) + u16(0) + u16(0) + u16(0) + u16(0) + sizes +
                             u16(static_cast<uint16_t>(name.size())) + u16(0);
  *central +=
      "PK\x01\x02" + u16(20) + common + u16(0) + u16(0) + u16(0) + u32(0) + u32(offset) + name;
  return "PK\x03\x04" + common + name + data;
}

std::string zip_bomb_3mf() {
  std::string central, body;
  const std::string rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Target=\"/3D/3dmodel.model\" Id=\"r\" "
      "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>";
  body += zip_entry("_rels/.rels", rels, static_cast<uint32_t>(rels.size()), 0, &central);
  body += zip_entry("3D/3dmodel.model", "<model/>", 0xFFFFFF00u, static_cast<uint32_t>(body.size()),
                    &central);
  auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  return body + central + "PK\x05\x06" + u16(0) + u16(0) + u16(2) + u16(2) +
         u32(static_cast<uint32_t>(central.size())) + u32(static_cast<uint32_t>(body.size())) +
         u16(0);
}

// One face of 200,000 corners going round four points: cut as ears, it
// takes minutes.
std::string obj_with_huge_face() {
  std::string s = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf";
  for (int i = 0; i < 200000; ++i) s += " " + std::to_string(i % 4 + 1);
  return s + "\n";
}

// A PLY header of 100,000 comments, which the library reads in time
// growing with their square.
std::string ply_with_comments() {
  std::string s = "ply\nformat ascii 1.0\n";
  for (int i = 0; i < 100000; ++i) s += "comment\n";
  return s +
         "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
         "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
}

struct Hostile {
  const char* name;
  std::string bytes;
  std::string reason;  // the message after "NAME: "
};

// The files that stopped a program before, quick to refuse now.
std::vector<Hostile> quick_hostile_files() {
  const std::string crashed = "the import library crashed on this file ";
  return {
      // The header counts one face more than there is: an assertion.
      {"faces.off", "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", crashed + "(Aborted)"},
      // The same named as a GLB: the library finds its reader by the content.
      {"disguised.glb", "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", crashed + "(Aborted)"},
      {"fan.x3d",
       "<X3D><Scene><Shape><IndexedTriangleFanSet index=\"0 1\"><Coordinate point=\"0 0 0 1 0 "
       "0\"/></IndexedTriangleFanSet></Shape></Scene></X3D>",
       crashed + "(Segmentation fault)"},
      {"deep.gltf", nested_gltf(100000), crashed + "(Segmentation fault)"},
      {"deep.dae", nested_collada(200000), crashed + "(Segmentation fault)"},
      {"bomb.glb", glb_claiming_4gb(),
       "cannot be read in the 256 MB of memory allowed for a file of its size"},
      {"bomb.3mf", zip_bomb_3mf(),
       "cannot be read in the 256 MB of memory allowed for a file of its size"},
      {"face.obj", obj_with_huge_face(),
       "a polygon of 200000 corners is too large to cut into triangles in the time allowed"},
  };
}

TEST(HostileImportTest, EachEndsInOneMessage) {
  TempDir dir;
  std::vector<Hostile> files = quick_hostile_files();
  files.push_back({"comments.ply", ply_with_comments(),
                   "cannot be read in the 2 s of processor time allowed for a file of its size"});
  for (const Hostile& h : files) {
    const std::string path = dir.write(h.name, h.bytes);
    ImportedObject obj;
    const auto start = std::chrono::steady_clock::now();
    const Status imported = import_mesh_file(path, &obj);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(imported.message(), path + ": " + h.reason);
    EXPECT_TRUE(obj.triangles.empty()) << h.name;
    // Fast, or no longer than the limit with room for a loaded machine.
    EXPECT_LT(seconds, 15) << h.name;
  }
}

TEST(HostileImportTest, EveryCompanionGivesTheMessageAndLeavesNothing) {
  TempDir dir;
  const std::string good = dir.write("good.obj", kCubeObj);
  for (const Hostile& h : quick_hostile_files()) {
    const std::string path = dir.write(h.name, h.bytes);
    const struct {
      const char* program;
      std::vector<std::string> args;
    } runs[] = {
        {TWEENOID_CONVERT_PROGRAM, {"--count", path}},
        {TWEENOID_CONVERT_PROGRAM, {path, dir.file("out.raw")}},
        {TWEENOID_VIEW_PROGRAM, {"--size", "8x8", good, path}},
        {TWEENOID_MATCH_PROGRAM, {good, path, dir.file("a.raw"), dir.file("b.raw")}},
    };
    for (const auto& r : runs) {
      const ProgramRun run = run_program(r.program, r.args);
      const std::string program = r.program;
      const std::string name = program.substr(program.rfind('/') + 1);
      EXPECT_EQ(run.exit_code, 1) << name << " " << h.name;
      EXPECT_EQ(run.err, name + ": " + path + ": " + h.reason + "\n");
    }
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"good.obj"}) << h.name;
  }
}

// A folder holding the model, and beside it a file it must not reach.
class OutsideFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir(dir.file("model").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(dir.file("model/parts").c_str(), 0777), 0);
    dir.write("outside.bin", triangle_buffer());
    dir.write("model/beside.bin", triangle_buffer());
    dir.write("model/parts/below.bin", triangle_buffer());
    ASSERT_EQ(symlink("../outside.bin", dir.file("model/link.bin").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("model/fifo.bin").c_str(), 0666), 0);
  }
  Status import(const std::string& name, const std::string& bytes, ImportedObject* obj) {
    return import_mesh_file(dir.write("model/" + name, bytes), obj);
  }
  TempDir dir;
};

TEST_F(OutsideFilesTest, AGltfReadsItsBuffersInsideItsFolderOnly) {
  for (const char* uri : {"beside.bin", "parts/below.bin", "./parts/../beside.bin"}) {
    ImportedObject obj;
    EXPECT_TRUE(is_ok(import("m.gltf", gltf_with_buffer(uri), &obj))) << uri;
    EXPECT_EQ(obj.triangles.size(), 1u) << uri;
  }
  const std::string outside = dir.file("outside.bin");
  for (const std::string& uri :
       {std::string("../outside.bin"), outside, "file://" + outside, std::string("link.bin"),
        std::string("fifo.bin"), std::string("/etc/passwd"),
        std::string("../../../../etc/passwd")}) {
    ImportedObject obj;
    const Status imported = import("m.gltf", gltf_with_buffer(uri), &obj);
    EXPECT_FALSE(imported.ok()) << uri;
    EXPECT_NE(imported.message().find("could not open referenced file"), std::string::npos)
        << imported.message();
  }
}

TEST_F(OutsideFilesTest, AnObjReadsNoMaterialFile) {
  // Material files the library would quote in its complaint.
  dir.write("secret.mtl", "newmtl a\nKd secret\n");
  dir.write("model/own.mtl", "newmtl a\nKd secret\n");
  for (const std::string& lib : {std::string("../secret.mtl"), dir.file("secret.mtl"),
                                 std::string("own.mtl"), std::string("/etc/passwd")}) {
    ImportedObject obj;
    EXPECT_TRUE(is_ok(import("m.obj", "mtllib " + lib + "\nusemtl a\n" + kCubeObj, &obj))) << lib;
    EXPECT_EQ(obj.triangles.size(), 12u) << lib;
  }
}

TEST_F(OutsideFilesTest, OnlyRegularFilesAreImported) {
  ImportedObject obj;
  EXPECT_EQ(import_mesh_file(dir.file("model/fifo.bin"), &obj).message(),
            dir.file("model/fifo.bin") + ": not a regular file (a pipe, a socket or a device)");
  EXPECT_EQ(import_mesh_file(dir.file("model"), &obj).message(),
            dir.file("model") + ": Is a directory");
}

// What the parent takes from a child: only a whole answer, never more
// triangles than the child's memory could have held.
TEST(ImportAnswerTest, OnlyAWholeAnswerCounts) {
  auto answer = [](const std::string& bytes, bool* short_of_memory) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(ends[1]);
    ImportedObject obj;
    const Status s = read_import_answer(ends[0], import_limits(0), "m.obj", &obj, short_of_memory);
    close(ends[0]);
    return s.ok() ? "ok " + std::to_string(obj.triangles.size()) : s.message();
  };
  auto u64 = [](uint64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); };
  const std::string one(36, '\0');
  const std::string head = "T" + u64(1) + u64(0) + u64(0);
  bool short_of_memory = false;
  EXPECT_EQ(answer(head + u64(1) + one, &short_of_memory), "ok 1");
  EXPECT_FALSE(short_of_memory);
  EXPECT_EQ(answer("M" + head + u64(2) + one + one, &short_of_memory), "ok 2");
  EXPECT_TRUE(short_of_memory);
  EXPECT_EQ(answer("E" + u32(9) + "m.obj: no", &short_of_memory), "m.obj: no");
  for (const std::string& broken :
       {std::string(), std::string("X"), head + u64(2) + one, head + u64(uint64_t{1} << 40),
        "E" + u32(100) + "short", "G" + u64(5), "E" + u32(5) + "b.obj",
        head + u64(1) + std::string(32, '\0') + "\x00\x00\xc0\x7f"}) {  // a NaN
    EXPECT_EQ(answer(broken, &short_of_memory), "m.obj: no whole answer") << broken.size();
  }
}

}  // namespace
}  // namespace tweenoid
