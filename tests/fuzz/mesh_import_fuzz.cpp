// libFuzzer target for the import of mesh files as the companions do it:
// any bytes, under any of the endings, imported through the import child,
// must end in finite triangles or one message naming the file, within the
// child's limits, and never bring this process down, however the library
// fares in the child. Inputs whose first byte is odd go instead straight
// to the reading of a child's answer, which must take a whole answer or
// nothing. The first byte of the rest picks the ending, the even values
// 2k the k-th of kEndings.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "mesh/isolated_import.h"
#include "mesh/mesh_io.h"

using namespace tweenoid;

namespace {

const char* const kEndings[] = {"obj", "stl", "ply", "off", "gltf", "glb",   "dae",
                                "x3d", "3ds", "3mf", "fbx", "x",    "assbin"};
constexpr size_t kEndingCount = sizeof kEndings / sizeof kEndings[0];
constexpr size_t kPipeHolds = 60000;  // Linux pipes hold 64 KiB

void check(bool ok, const char* what, const std::string& detail = "") {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s %s\n", what, detail.c_str());
    std::abort();
  }
}

void check_outcome(const Status& status, const ImportedObject& obj, const std::string& name) {
  if (status.ok()) {
    for (const Triangle& t : obj.triangles) {
      for (float c : t.c) check(std::isfinite(c), "a coordinate is not finite");
    }
  } else {
    check(status.message().rfind(name + ": ", 0) == 0, "a message without the name",
          status.message());
    check(obj.triangles.empty(), "triangles with a failure");
  }
}

}  // namespace

// The child of an import is this program again, in its hidden mode.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  int status;
  if (serve_import_child(*argc, *argv, &status)) _exit(status);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  ImportedObject obj;
  if ((data[0] & 1) != 0) {
    int ends[2];
    check(pipe(ends) == 0, "no pipe");
    // No more than a pipe holds, since nothing reads it meanwhile.
    rest = rest.substr(0, kPipeHolds);
    const ssize_t written = write(ends[1], rest.data(), rest.size());
    close(ends[1]);
    bool short_of_memory = false;
    const Status read = written == static_cast<ssize_t>(rest.size())
                            ? read_import_answer(ends[0], import_limits(rest.size()), "a.obj", &obj,
                                                 &short_of_memory)
                            : Status::error("a.obj: not written");
    close(ends[0]);
    check_outcome(read, obj, "a.obj");
    return 0;
  }
  const std::string ending = kEndings[(data[0] >> 1) % kEndingCount];
  const std::string name = "fuzz." + ending;
  check_outcome(import_isolated_memory(rest, ending, name, &obj), obj, name);
  return 0;
}
